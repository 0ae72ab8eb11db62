#pragma once
// The file catalogue of a company ("%s%4s%2sFR.DAT"): its source form, the
// model both the builder and the data tool work on, and its bytes.
//
// Source form, one line each:
//   file N kind=M path=P [indexes=2P,3S]      a record file and its index pairs
//   file N kind=K path=P node_keys=K max_levels=L
//                                             an index file; its group-1 fields
//                                             name the data file's key fields
//   file N kind=X path=P                      any other file
//   group G                                   fields that follow belong to group G
//   field N TYPE LENGTH [key=P|S] [label="..."]
//   work_path P                               path index of the programs' work files
//
// Definition record (148 bytes, byte 1 is 0):
//   offset 0  size 1  file number
//   offset 2  size 2  record length
//   offset 20 size 2  number of field definitions
//   offset 24 size 2  size of the previous-value area
//   offset 28 size 1  path index
//   offset 31 size 1  file kind
//   offset 34 size 14 seven index pairs (file number, key class); 0 = none
// Field-definition record:
//   offset 0  size 1  file number
//   offset 1  size 1  group
//   offset 2  size 1  sequence within the group, from 0
//   offset 4  size 138 up to 23 definitions of 6 bytes: field number (2),
//                     key class, data type, length, spare
//   offset 146 size 2 definitions in this record
// The last record: bytes 0-1 are 255 (it sorts after every file) and byte 28
// is the work-file path index.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/framework_file.h"
#include "tools/source_reader.h"

constexpr int kCatalogueRecordLength = 148;
constexpr int kCatDefRecordLength = 2;
constexpr int kCatDefFieldCount = 20;
constexpr int kCatDefPrevSize = 24;
constexpr int kCatDefPathIndex = 28;
constexpr int kCatDefKind = 31;
constexpr int kCatDefIndexPairs = 34;
constexpr int kCatIndexPairCount = 7;
constexpr int kCatFieldGroup = 1;
constexpr int kCatFieldSequence = 2;
constexpr int kCatFieldDefs = 4;
constexpr int kCatFieldDefSize = 6;
constexpr int kCatFieldsPerRecord = 23;
constexpr int kCatFieldCountOffset = 146;
constexpr char kKindRecordFile = 'M';
constexpr char kKindIndexFile = 'K';

struct CatalogueField {
  int number = 0;
  int group = 0;
  char type = 'T';
  int length = 0;
  char key_class = ' ';  // 'P', 'S' or none
  int offset = 0;        // within the record image of its group
  std::string label;
};

struct CatalogueIndex {
  int file = 0;
  char key_class = 'S';
};

struct CatalogueFile {
  int number = 0;
  char kind = kKindRecordFile;
  int path = 0;
  int record_length = 0;
  int prev_size = 0;
  std::vector<CatalogueIndex> indexes;
  std::vector<CatalogueField> fields;  // catalogue order: by group, then as given
  int node_keys = 0;                   // index files
  int max_levels = 0;
  int key_length = 0;                  // index files: key fields + 4

  const CatalogueField* find(int group, int number) const;
};

struct Catalogue {
  std::vector<CatalogueFile> files;  // ascending by number
  int work_path = 0;

  const CatalogueFile* find(int number) const;
};

// Compiles the source lines; throws SourceError. Index files get their key
// length from the data file that names them in its index pairs.
Catalogue compile_catalogue(const std::vector<SourceLine>& lines);
std::vector<uint8_t> catalogue_bytes(const Catalogue& catalogue);
// Reads catalogue bytes back; returns false with `error` on a damaged file.
bool read_catalogue(const std::vector<uint8_t>& bytes, Catalogue& catalogue, std::string& error);
// The data file an index file belongs to, or 0.
int index_owner(const Catalogue& catalogue, int index_file);

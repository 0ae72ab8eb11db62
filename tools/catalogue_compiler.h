#pragma once
// The file catalogue of a company ("%s%4s%2sFR.DAT"): its source form, the
// model both the builder and the data tool work on, and its bytes.
//
// Source form, one line each:
//   file N kind=M path=P [indexes=2P,3S]      a record file and its index pairs
//   file N kind=K path=P node_keys=K max_levels=L
//                                             an index file; its group-1 fields
//                                             name the data file's key fields
//   file N kind=L path=P                      a log: a record file that only
//                                             takes new records at its end
//   file N kind=X path=P                      any other file
//   group G                                   fields that follow belong to group G
//   field N TYPE LENGTH [key=P|S] [label="..."]
//   work_path P                               path index of the programs' work files
//
// The record layout is in records/catalogue_record.h.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/framework_file.h"
#include "tools/source_reader.h"

constexpr int kCatIndexPairCount = 7;
constexpr char kKindRecordFile = 'M';
constexpr char kKindIndexFile = 'K';
constexpr char kKindLogFile = 'L';

struct CatField {
  int number = 0;
  int group = 0;
  char type = 'T';
  int length = 0;
  char key_class = ' ';  // 'P', 'S' or none
  int offset = 0;        // within the record image of its group
  std::string label;
};

struct CatIndex {
  int file = 0;
  char key_class = 'S';
};

struct CatFile {
  int number = 0;
  char kind = kKindRecordFile;
  int path = 0;
  int record_length = 0;
  int prev_size = 0;
  std::vector<CatIndex> indexes;
  std::vector<CatField> fields;  // catalogue order: by group, then as given
  int node_keys = 0;             // index files
  int max_levels = 0;
  int key_length = 0;  // index files: key fields + 4

  const CatField* find(int group, int number) const;
};

struct CatalogueSource {
  std::vector<CatFile> files;  // ascending by number
  int work_path = 0;

  const CatFile* find(int number) const;
};

// Compiles the source lines; throws SourceError. Index files get their key
// length from the data file that names them in its index pairs.
CatalogueSource compile_catalogue(const std::vector<SourceLine>& lines);
std::vector<uint8_t> catalogue_bytes(const CatalogueSource& catalogue);
// Reads catalogue bytes back; returns false with `error` on a damaged file.
bool read_catalogue(const std::vector<uint8_t>& bytes, CatalogueSource& catalogue,
                    std::string& error);
// The data file an index file belongs to, or 0.
int index_owner(const CatalogueSource& catalogue, int index_file);

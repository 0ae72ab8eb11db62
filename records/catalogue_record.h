#pragma once
// The records of a company's file catalogue "%s%4s%2sFR.DAT": a data file of
// 148-byte records, sorted by file number, group and sequence, found by
// bisection on their first two bytes.
//
// Definition record (one per file; byte 1 is 0):
// Offset  Size  Meaning
//   0      1    file number
//   1      1    0
//   2      2    record length in bytes
//  20      2    number of field definitions of the file
//  24      2    size of the previous-value area
//  28      1    path index (entry of the path table with the file's directory)
//  31      1    file kind; 'M' marks a record file, which gets a record buffer
//  34     14    seven index pairs: index file number (0 none, 255 end),
//               key class letter ('P' primary, 'S' secondary)
// Other bytes are not used.
//
// Field-definition record (follows its definition record):
// Offset  Size  Meaning
//   0      1    file number
//   1      1    group (record layout number, from 1)
//   2      1    sequence of this record within the group, 0 for the first
//   4    6x23   up to 23 field definitions
// 146      2    number of field definitions in this record (more than 23 counts as 23)
//
// Field definition (6 bytes):
// Offset  Size  Meaning
//   0      2    field number
//   2      1    key class letter ('P', 'S', anything else: none)
//   3      1    data type letter
//   4      1    length in bytes
//   5      1    not used
//
// The catalogue's last record (numbered by its header's highest record) is
// no part of any definition; its byte 28 is the path index of work files.
//
// All integers high byte first.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kCatalogueRecordSize = 148;

constexpr int kDefFileNo = 0;
constexpr int kDefGroup = 1;
constexpr int kDefRecordLength = 2;
constexpr int kDefFieldCount = 20;
constexpr int kDefPrevAreaSize = 24;
constexpr int kDefPathIndex = 28;
constexpr int kDefKind = 31;
constexpr int kDefIndexes = 34;

constexpr int kFldFileNo = 0;
constexpr int kFldGroup = 1;
constexpr int kFldSequence = 2;
constexpr int kFldDefinitions = 4;
constexpr int kFldDefinitionSize = 6;
constexpr int kFldMaxDefinitions = 23;
constexpr int kFldCount = 146;

constexpr int kFieldDefNumber = 0;
constexpr int kFieldDefClass = 2;
constexpr int kFieldDefType = 3;
constexpr int kFieldDefLength = 4;

using CatalogueRecord = std::array<uint8_t, kCatalogueRecordSize>;

struct CatalogueField {
  int field_no = 0;
  char key_class = ' ';  // 'P', 'S' or blank
  char data_type = 'T';
  int length = 0;
};

struct CatalogueIndexPair {
  int index_file_no = 0;
  char key_class = ' ';
};

// One group of a file's record layout; its fields are written in records of
// up to 23 definitions.
struct CatalogueGroup {
  int group = 1;
  std::vector<CatalogueField> fields;
};

// A file's definition and its field definitions, in plain values.
struct CatalogueFile {
  int file_no = 0;
  int record_length = 0;
  int prev_area_size = 0;  // 0: the sum of the key fields' lengths of the largest group
  int path_index = 0;
  char kind = 'M';
  std::vector<CatalogueIndexPair> indexes;  // up to seven; the rest are 0
  std::vector<CatalogueGroup> groups;
};

CatalogueRecord make_definition_record(const CatalogueFile& file);

// REQUIRES: fields.size() <= 23.
CatalogueRecord make_field_record(int file_no, int group, int sequence,
                                  const std::vector<CatalogueField>& fields);

// The whole catalogue file: record 0 (the header), the definition and field
// records of |files| in file-number order, and the closing record carrying
// |work_path_index|. Each element is one 148-byte record.
std::vector<CatalogueRecord> make_catalogue(std::vector<CatalogueFile> files, int work_path_index);

// The number of field definitions in a field record, at most 23.
int field_record_count(const uint8_t* record);

#pragma once
// A data file of a company held in memory while the builder fills it, its
// fields addressed by number through the catalogue and stored by the record
// layer's own conversions (encode_field, decode_field). Records are added as record_op 'A' adds
// them: the lowest free place from next_free, the header counting along.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_op.h"
#include "tools/catalogue_compiler.h"
#include "tools/framework_file.h"

struct DataImage {
  const CatFile* def = nullptr;
  FrameworkFile file;
  DataFileHeader header;
};

// An empty file of `capacity` free records.
DataImage make_data_image(const CatFile& def, int capacity);

// Takes the next free record, clears it (texts of `group` blank, the rest
// zero) and returns its number; 0 when the file is full.
int32_t add_record(DataImage& image, int group = kIndexedGroup);
// Writes the header counts into record 0 (fields 1 to 4 of the control record).
void store_header(DataImage& image);

// Field setters; each fails (returns false) when the group has no such field.
bool put_text(DataImage& image, int32_t record, int group, int field, std::string_view text);
bool put_number(DataImage& image, int32_t record, int group, int field, double value);
bool put_bytes(DataImage& image, int32_t record, int group, int field, const uint8_t* bytes,
               int length);

// Field getters: the stored value as the record layer delivers it.
double get_number(const DataImage& image, int32_t record, int group, int field);
std::string get_text(const DataImage& image, int32_t record, int group, int field);

// Reads any stored field from a record image: numbers of types I Y J L F D H
// as doubles, texts trimmed.
double field_number(const CatField& field, const uint8_t* record);
std::string field_text(const CatField& field, const uint8_t* record);
// A double as the record layer stores it: rounded to four decimals.
double round4(double value);

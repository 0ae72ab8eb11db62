#pragma once
// A data file of a company as the builder fills it, its fields addressed by
// number through the catalogue and stored by the record layer's own
// conversions (encode_field, decode_field). Records are added as record_op
// 'A' adds them to a new file: the lowest free place, the header counting
// along.
//
// The file is written to disk as it grows: the records added since the
// last flush_records are held in memory and may still change; those before
// are on disk and are not touched again. Record 0 (the control record and
// the header) is held to the end, when finish_data_image writes it with the
// free places.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_op.h"
#include "tools/catalogue_compiler.h"
#include "tools/framework_file.h"

struct DataImage {
  const CatFile* def = nullptr;
  DataFileHeader header;
  std::vector<uint8_t> control;  // record 0
  int32_t first_held = 1;        // records first_held..header.highest_record
  std::vector<uint8_t> held;
  std::unique_ptr<FrameworkFileWriter> out;
};

// An empty file of `capacity` free places, written to `path`.
bool make_data_image(const CatFile& def, int capacity, const std::string& path, DataImage& image,
                     std::string& error);

// Takes the next free record, clears it (texts of `group` blank, the rest
// zero) and returns its number; 0 when the file is full.
int32_t add_record(DataImage& image, int group = kIndexedGroup);

// Writes the records held so far; they are not changed again.
bool flush_records(DataImage& image);
// Bytes held in memory.
size_t held_bytes(const DataImage& image);

// Writes what is held, the free places up to `capacity` (at least the
// highest record; the header takes it), and record 0 with the header
// counts in its fields 1 to 4. False with `error`.
bool finish_data_image(DataImage& image, int32_t capacity, std::string& error);

// Field setters; each fails (returns false) when the group has no such field.
// REQUIRES: `record` is 0 or held (a written record is refused with a throw
// of std::logic_error: the builder wrote it too early).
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

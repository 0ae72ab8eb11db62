/*
 * Builds a data file record by record while keeping just the unwritten records in memory.
 * add_record hands out ascending numbers and appends blank records to `held`, the put functions
 * fill their fields by group and field number, and flush_records writes them out and lets go of
 * them. `held` contains the records first_held to highest_record in one run, and every access by
 * number depends on that. Record 0 stays in memory throughout, and finish_data_image writes it
 * last, when the counts in its header are final.
 */
#include "tools/data_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "records/field_access.h"
#include "services/big_endian.h"
#include "services/fixed_text.h"

double round4(double value) {
  // The record layer stores 'D' fields rounded to four decimals; ask it.
  uint8_t stored[8];
  encode_field(kTypeDouble, 8, &value, stored);
  double out = 0;
  decode_field(kTypeDouble, 8, stored, &out);
  return out;
}

bool make_data_image(const CatFile& def, int capacity, const std::string& path, DataImage& image,
                     std::string& error) {
  image = DataImage{};
  // The image keeps a pointer to the definition, not a copy, so `def` must live as long as the
  // image is used.
  image.def = &def;
  if (def.record_length < kHeaderSize) {
    error = path + ": records of " + std::to_string(def.record_length) +
            " bytes cannot hold the header";
    return false;
  }
  // Until the file is finished this is the limit at which add_record stops; finish_data_image then
  // sets the capacity that is stored.
  image.header.capacity = capacity;
  image.control.assign(static_cast<size_t>(def.record_length), 0);
  encode_header(image.header, image.control.data());
  image.out = std::make_unique<FrameworkFileWriter>();
  return image.out->create(path, def.record_length, error);
}

namespace {

// The pointer leads into `held`, so the next add_record or flush_records can make it invalid. With
// first_held 11 and records of 100 bytes, record 13 starts at byte 200. A record already flushed,
// or not yet added, throws.
uint8_t* record_of(DataImage& image, int32_t n) {
  if (n == 0) return image.control.data();
  if (n < image.first_held || n > image.header.highest_record) {
    throw std::logic_error("record " + std::to_string(n) + " of file " +
                           std::to_string(image.def->number) + " is not held");
  }
  return image.held.data() + static_cast<size_t>(n - image.first_held) * image.def->record_length;
}

const uint8_t* record_of(const DataImage& image, int32_t n) {
  // The cast just lets both overloads share the lookup, which changes nothing in the image.
  return record_of(const_cast<DataImage&>(image), n);
}

}  // namespace

// Returns 0 when the file is full. As 0 is also the number of the control record, the caller must
// test for it before putting fields.
int32_t add_record(DataImage& image, int group) {
  // Nothing is freed in a file being built: the lowest free place is the
  // one after the highest record.
  if (image.header.record_count >= image.header.capacity) return 0;
  const int32_t n = image.header.highest_record + 1;
  const size_t length = static_cast<size_t>(image.def->record_length);
  image.held.resize(image.held.size() + length, 0);
  uint8_t* r = image.held.data() + image.held.size() - length;
  // The new record is all zeros, and the text fields of its own group are then filled with blanks.
  // Fields of other groups may lie over the same bytes, so they are left out.
  for (const auto& f : image.def->fields) {
    if (f.group == group && f.type == kTypeText) std::memset(r + f.offset, ' ', f.length);
  }
  ++image.header.record_count;
  image.header.highest_record = n;
  image.header.next_free = n + 1;
  return n;
}

bool flush_records(DataImage& image) {
  if (image.held.empty()) return true;
  const int32_t count = image.header.highest_record - image.first_held + 1;
  const bool ok = image.out->write(image.first_held, image.held.data(), count);
  // The records are dropped even if the write failed, and the next run starts behind the highest
  // record. Fields must therefore be complete before a flush.
  image.held.clear();
  image.first_held = image.header.highest_record + 1;
  return ok;
}

size_t held_bytes(const DataImage& image) { return image.held.size(); }

bool finish_data_image(DataImage& image, int32_t capacity, std::string& error) {
  // The capacity never falls below the records present. With 25 records, a request for 40 adds
  // free records 26 to 40, while a request for 10 gives 25 and an empty free range.
  image.header.capacity = std::max(capacity, image.header.highest_record);
  flush_records(image);
  image.out->write_free(image.header.highest_record + 1, image.header.capacity);
  encode_header(image.header, image.control.data());
  image.out->write(0, image.control.data());
  return image.out->close(error);
}

bool put_text(DataImage& image, int32_t record, int group, int field, std::string_view text) {
  const CatField* f = image.def->find(group, field);
  if (!f || f->type != kTypeText) return false;
  // A string_view need not end in a NUL, so the text is copied to get a terminated string for
  // encode_field.
  std::string value(text);
  encode_field(f->type, f->length, value.c_str(), record_of(image, record) + f->offset);
  return true;
}

bool put_number(DataImage& image, int32_t record, int group, int field, double value) {
  const CatField* f = image.def->find(group, field);
  if (!f) return false;
  uint8_t* p = record_of(image, record) + f->offset;
  // encode_field gets an untyped pointer, so the value must first be put in a variable of the
  // field's own type. The casts to integers cut the fraction, 7.9 becoming 7, and the caller must
  // keep the value within the type's range.
  switch (f->type) {
    case kTypeDouble:
    case kTypeFixed:
    case kTypeHours:
      encode_field(f->type, f->length, &value, p);
      break;
    case kTypeShort: {
      int16_t v = static_cast<int16_t>(value);
      encode_field(f->type, f->length, &v, p);
      break;
    }
    case kTypeDay:
    case kTypeLong: {
      int32_t v = static_cast<int32_t>(value);
      encode_field(f->type, f->length, &v, p);
      break;
    }
    case kTypeByte: {
      uint8_t v = static_cast<uint8_t>(value);
      encode_field(f->type, f->length, &v, p);
      break;
    }
    default:
      return false;
  }
  return true;
}

bool put_bytes(DataImage& image, int32_t record, int group, int field, const uint8_t* bytes,
               int length) {
  const CatField* f = image.def->find(group, field);
  // The field's type is not looked at. Fewer bytes than the field holds leave its remaining bytes
  // as they were.
  if (!f || length > f->length) return false;
  std::memcpy(record_of(image, record) + f->offset, bytes, length);
  return true;
}

double field_number(const CatField& f, const uint8_t* record) {
  const uint8_t* p = record + f.offset;
  switch (f.type) {
    case kTypeDouble:
    case kTypeFixed:
    case kTypeHours: {
      double v = 0;
      decode_field(f.type, f.length, p, &v);
      return v;
    }
    case kTypeShort: {
      int16_t v = 0;
      decode_field(f.type, f.length, p, &v);
      return v;
    }
    case kTypeDay:
    case kTypeLong: {
      int32_t v = 0;
      decode_field(f.type, f.length, p, &v);
      return v;
    }
    case kTypeByte:
      return *p;
    // Types without a number read as 0, the same answer get_number gives for a field that does not
    // exist, so 0 alone does not prove a stored zero.
    default:
      return 0;
  }
}

std::string field_text(const CatField& f, const uint8_t* record) {
  return trim_text(record + f.offset, f.length);
}

double get_number(const DataImage& image, int32_t record, int group, int field) {
  const CatField* f = image.def->find(group, field);
  return f ? field_number(*f, record_of(image, record)) : 0;
}

std::string get_text(const DataImage& image, int32_t record, int group, int field) {
  const CatField* f = image.def->find(group, field);
  return f ? field_text(*f, record_of(image, record)) : std::string();
}

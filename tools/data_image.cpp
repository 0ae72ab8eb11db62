#include "tools/data_image.h"

#include <cmath>
#include <cstring>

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

DataImage make_data_image(const CatFile& def, int capacity) {
  DataImage image;
  image.def = &def;
  image.file = make_empty_data_file(def.record_length, capacity);
  image.header = decode_header(image.file.record(0));
  return image;
}

int32_t add_record(DataImage& image, int group) {
  if (image.header.record_count >= image.header.capacity) return 0;
  int32_t n = image.header.next_free < 1 ? 1 : image.header.next_free;
  while (n <= image.header.capacity && !is_free_image(image.file.record(n))) ++n;
  if (n > image.header.capacity) {
    n = 1;
    while (n <= image.header.capacity && !is_free_image(image.file.record(n))) ++n;
    if (n > image.header.capacity) return 0;
  }
  uint8_t* r = image.file.record(n);
  std::memset(r, 0, image.file.record_length);
  for (const auto& f : image.def->fields) {
    if (f.group == group && f.type == 'T') std::memset(r + f.offset, ' ', f.length);
  }
  ++image.header.record_count;
  if (n > image.header.highest_record) image.header.highest_record = n;
  image.header.next_free = n + 1;
  return n;
}

void store_header(DataImage& image) { encode_header(image.header, image.file.record(0)); }

bool put_text(DataImage& image, int32_t record, int group, int field, std::string_view text) {
  const CatField* f = image.def->find(group, field);
  if (!f || f->type != kTypeText) return false;
  std::string value(text);
  encode_field(f->type, f->length, value.c_str(), image.file.record(record) + f->offset);
  return true;
}

bool put_number(DataImage& image, int32_t record, int group, int field, double value) {
  const CatField* f = image.def->find(group, field);
  if (!f) return false;
  uint8_t* p = image.file.record(record) + f->offset;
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
  if (!f || length > f->length) return false;
  std::memcpy(image.file.record(record) + f->offset, bytes, length);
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
    default:
      return 0;
  }
}

std::string field_text(const CatField& f, const uint8_t* record) {
  return trim_text(record + f.offset, f.length);
}

double get_number(const DataImage& image, int32_t record, int group, int field) {
  const CatField* f = image.def->find(group, field);
  return f ? field_number(*f, image.file.record(record)) : 0;
}

std::string get_text(const DataImage& image, int32_t record, int group, int field) {
  const CatField* f = image.def->find(group, field);
  return f ? field_text(*f, image.file.record(record)) : std::string();
}

#include "tools/data_image.h"

#include <cmath>
#include <cstring>

#include "services/big_endian.h"
#include "services/fixed_text.h"

double round4(double value) {
  double scaled = std::round(value * 10000.0);
  return scaled / 10000.0;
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
  if (!f) return false;
  pad_text(image.file.record(record) + f->offset, f->length, text);
  return true;
}

bool put_number(DataImage& image, int32_t record, int group, int field, double value) {
  const CatField* f = image.def->find(group, field);
  if (!f) return false;
  uint8_t* p = image.file.record(record) + f->offset;
  switch (f->type) {
    case 'D':
    case 'H': put_host_double(p, round4(value)); break;
    case 'F': put_be32(p, static_cast<uint32_t>(static_cast<int32_t>(std::trunc(round4(value) * 10000.0)))); break;
    case 'I': put_be16(p, static_cast<uint16_t>(static_cast<int16_t>(value))); break;
    case 'Y': *p = static_cast<uint8_t>(value); break;
    case 'J':
    case 'L': put_be32(p, static_cast<uint32_t>(static_cast<int32_t>(value))); break;
    default: return false;
  }
  return true;
}

bool put_bytes(DataImage& image, int32_t record, int group, int field, const uint8_t* bytes, int length) {
  const CatField* f = image.def->find(group, field);
  if (!f || length > f->length) return false;
  std::memcpy(image.file.record(record) + f->offset, bytes, length);
  return true;
}

double field_number(const CatField& f, const uint8_t* record) {
  const uint8_t* p = record + f.offset;
  switch (f.type) {
    case 'D':
    case 'H': return get_host_double(p);
    case 'F': return get_be32s(p) / 10000.0;
    case 'I': return get_be16s(p);
    case 'Y': return *p;
    case 'J':
    case 'L': return get_be32s(p);
    default: return 0;
  }
}

std::string field_text(const CatField& f, const uint8_t* record) { return trim_text(record + f.offset, f.length); }

double get_number(const DataImage& image, int32_t record, int group, int field) {
  const CatField* f = image.def->find(group, field);
  return f ? field_number(*f, image.file.record(record)) : 0;
}

std::string get_text(const DataImage& image, int32_t record, int group, int field) {
  const CatField* f = image.def->find(group, field);
  return f ? field_text(*f, image.file.record(record)) : std::string();
}

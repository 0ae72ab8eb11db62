/*
 * Converts field values between the form programs use and the form a record stores, and moves
 * single fields in and out of a record buffer. get_field and put_field look the field up by group
 * and number and leave the conversion to decode_field and encode_field, which switch on the data
 * type. The two switches mirror each other, so a change to one stored form has to be made in both.
 */
#include "records/field_access.h"

#include <cstdint>
#include <cstring>

#include "records/catalogue.h"
#include "records/record_op.h"
#include "services/big_endian.h"
#include "services/failure_report.h"
#include "services/file_slot.h"
#include "text/number_text.h"

namespace {

constexpr int kFixedScale = 100;
constexpr int kStoredDecimals = 4;
// A field's length is one byte, so no stored form is longer.
constexpr int kMaxFieldLength = 255;

double rounded(double v) {
  round_decimal(v, kStoredDecimals, kRoundNearest);
  return v;
}

// Truncation toward zero, held inside the range a 32-bit field can store.
int32_t to_fixed(double v) {
  // Only a NaN differs from itself; casting it to an integer is undefined, so it is stored as 0.
  if (!(v == v)) return 0;
  // Out-of-range casts are undefined as well: 300000.0 would need 3000000000 ten-thousandths, so
  // it is stored as 2147483647 and reads back as 214748.3647.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

void encode_field(char data_type, int length, const void* value, unsigned char* out) {
  uint8_t form[kMaxFieldLength + 1] = {};
  switch (data_type) {
    case kTypeDouble: {
      double v;
      std::memcpy(&v, value, sizeof v);
      put_host_double(form, rounded(v));
      break;
    }
    case kTypeHours: {
      // Unlike 'D', the double is stored as it is, without rounding to four decimals.
      std::memcpy(form, value, sizeof(double));
      break;
    }
    case kTypeFixed: {
      double v;
      std::memcpy(&v, value, sizeof v);
      // Rounding after each step removes binary error before to_fixed truncates: 1.15 * 100 comes
      // out just below 115 and would end as 11499 instead of 11500.
      v = rounded(rounded(rounded(v) * kFixedScale) * kFixedScale);
      put_be32(form, static_cast<uint32_t>(to_fixed(v)));
      break;
    }
    case kTypeShort: {
      int16_t v;
      std::memcpy(&v, value, sizeof v);
      put_be16(form, static_cast<uint16_t>(v));
      break;
    }
    case kTypeDay:
    case kTypeLong: {
      int32_t v;
      std::memcpy(&v, value, sizeof v);
      put_be32(form, static_cast<uint32_t>(v));
      break;
    }
    case kTypeText: {
      const char* text = static_cast<const char*>(value);
      // Text that fills the field needs no NUL, and longer text is cut; "AB" in a field of 5 is
      // stored as AB and three blanks.
      size_t n = strnlen(text, static_cast<size_t>(length));
      std::memset(form, ' ', static_cast<size_t>(length));
      std::memcpy(form, text, n);
      break;
    }
    default:
      std::memcpy(form, value, static_cast<size_t>(length));
      break;
  }
  // The field's length decides, not the type's size: an 'L' value in a field of 2 bytes keeps just
  // its two high bytes, and a field of 6 gets two zero bytes after the four.
  std::memcpy(out, form, static_cast<size_t>(length));
}

void decode_field(char data_type, int length, const unsigned char* stored, void* out) {
  // Copied first so that a field shorter than its type's form (a damaged
  // catalogue) reads zeros instead of the bytes after it.
  uint8_t form[kMaxFieldLength + 1] = {};
  std::memcpy(form, stored, static_cast<size_t>(length));
  switch (data_type) {
    case kTypeDouble:
    case kTypeHours: {
      double v = get_host_double(form);
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case kTypeFixed: {
      // 123456 becomes 1234.56 and then 12.3456, rounded at each step as in encoding.
      double v = rounded(rounded(get_be32s(form) * 0.01) * 0.01);
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case kTypeShort: {
      int16_t v = get_be16s(form);
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case kTypeDay:
    case kTypeLong: {
      int32_t v = get_be32s(form);
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case kTypeText: {
      auto* text = static_cast<char*>(out);
      std::memcpy(text, form, static_cast<size_t>(length));
      // The byte after the field's length is written too; the padding blanks stay in the text.
      text[length] = '\0';
      break;
    }
    default:
      std::memcpy(out, form, static_cast<size_t>(length));
      break;
  }
}

Status get_field(int group, int field_no, void* out, int handle) {
  FieldDesc* field = find_field(group, field_no, handle);
  uint8_t* data = field ? field_data(*field) : nullptr;
  if (data == nullptr) {
    return report_condition(kPlaceGetField, kErrFieldMissing, slot_file_name(handle).c_str());
  }
  decode_field(static_cast<char>(field->data_type), field->length, data, out);
  return kOk;
}

Status put_field(int group, int field_no, const void* value, int handle) {
  FieldDesc* field = find_field(group, field_no, handle);
  uint8_t* data = field ? field_data(*field) : nullptr;
  if (data == nullptr) {
    return report_condition(kPlacePutField, kErrFieldMissing, slot_file_name(handle).c_str());
  }
  uint8_t stored[kMaxFieldLength + 1];
  encode_field(static_cast<char>(field->data_type), field->length, value, stored);
  // The mark compares stored forms: the program form of a number or a text
  // differs byte for byte from what the record holds even when the value is
  // the same.
  if (uint8_t* prev = field_prev(*field)) {
    bool same = std::memcmp(stored, prev, field->length) == 0;
    // Just these two states change places; a key_flag with another value stays as it is. Storing
    // 5, then 7, then 5 again over a previous 5 ends as unchanged.
    if (!same && field->key_flag == kKeyUnchanged) field->key_flag = kKeyChanged;
    if (same && field->key_flag == kKeyChanged) field->key_flag = kKeyUnchanged;
  }
  std::memcpy(data, stored, field->length);
  return kOk;
}

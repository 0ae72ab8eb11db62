#pragma once
// The storage type letters of a data file's fields (the catalogue's field
// definitions, records/catalogue_record.h), one table for every reader and
// writer of records.
//
// letter  stored as                                   bytes
//   'T'   text, blank-padded                          the field's length
//   'I'   16-bit integer, high byte first             2
//   'Y'   one byte                                    1
//   'J'   32-bit day number, high byte first          4
//   'L'   32-bit integer or record number             4
//   'D'   double, host form                           8
//   'F'   fixed point in ten-thousandths, 32 bits     4
//   'H'   hours, a double in the company's hours form 8
// Any other letter is bytes kept as they are, of the field's length.

constexpr char kTypeText = 'T';
constexpr char kTypeShort = 'I';
constexpr char kTypeByte = 'Y';
constexpr char kTypeDay = 'J';
constexpr char kTypeLong = 'L';
constexpr char kTypeDouble = 'D';
constexpr char kTypeFixed = 'F';
constexpr char kTypeHours = 'H';

// The bytes a field of storage type `type` takes; 0 for texts and the other
// letters, whose length the definition gives.
constexpr int storage_size(char type) {
  switch (type) {
    case kTypeShort:
      return 2;
    case kTypeByte:
      return 1;
    case kTypeDay:
    case kTypeLong:
    case kTypeFixed:
      return 4;
    case kTypeDouble:
    case kTypeHours:
      return 8;
    default:
      return 0;
  }
}

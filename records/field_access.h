#pragma once
// Reading and writing single fields of a record buffer by field number.
//
// The program form of a value by data type:
//   'D', 'F', 'H'  double
//   'I'            int16_t
//   'J', 'L'       int32_t
//   'T'            text: get delivers length bytes and a NUL (length + 1
//                  bytes); put takes the characters up to the NUL, at most
//                  length of them, and pads with blanks
//   other ('Y'...) length bytes unchanged
//
// Stored forms: 'D' and 'H' a host double; 'F' a 32-bit integer in
// ten-thousandths, high byte first; 'I' 16 bits and 'J', 'L' 32 bits, high
// byte first.

#include "records/storage_type.h"
#include "services/status.h"

constexpr int kPlaceGetField = 51;
constexpr int kPlacePutField = 70;

// Copies field |field_no| of |group| from |handle|'s record buffer into
// |out| in its program form. Returns 0, or 35 after reporting a field the
// file does not have.
// REQUIRES: out has room for the program form (see above).
Status get_field(int group, int field_no, void* out, int handle);

// Stores |value| (program form) into the record buffer and keeps the change
// mark of a secondary-key field: 'Y' while the stored value differs from the
// previous value, 'N' when it equals it again. Returns 0, or 35 after
// reporting a missing field.
Status put_field(int group, int field_no, const void* value, int handle);

// The stored form of a value, as put_field would store it.
// REQUIRES: out has room for |length| bytes.
void encode_field(char data_type, int length, const void* value, unsigned char* out);

// The program form of a stored value, as get_field delivers it.
void decode_field(char data_type, int length, const unsigned char* stored, void* out);

#pragma once
// Field text turned back into numbers.
#include <cstdint>

constexpr int kMsgNotANumber = 21;

// Destination types of parse_number.
constexpr int kParseInt = 'I';     // int16_t
constexpr int kParseLong = 'L';    // int32_t
constexpr int kParseDouble = 'D';  // double
constexpr int kParseFixed = 'F';   // double

// Reads `text` (leading and trailing blanks ignored; a leading or trailing
// '-' makes it negative; an empty text is 0) and stores it at `destination`
// by `type`: 'I' truncated toward zero to 16 bits, 'L' to 32 bits, 'D' and
// 'F' as a double.
// Returns 0, or kMsgNotANumber (nothing stored) for a text that is not a
// number or a type other than these.
int parse_number(const char* text, void* destination, int type);

int parse_int(const char* text, int16_t* destination);
int parse_long(const char* text, int32_t* destination);
int parse_double(const char* text, double* destination);

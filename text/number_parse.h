#pragma once
// Field text turned back into numbers.
#include <cstdint>

constexpr int kMsgNotANumber = 21;

// Destination types of parse_number.
constexpr int kParseInt = 'I';     // int16_t
constexpr int kParseLong = 'L';    // int32_t
constexpr int kParseDouble = 'D';  // double
constexpr int kParseFixed = 'F';   // double

// Reads `text` and stores it at `destination` by `type`: 'I' truncated
// toward zero to 16 bits, 'L' to 32 bits, 'D' and 'F' as a double. The text
// must be wholly a number: leading and trailing blanks, an optional leading
// '+' or '-' and an optional trailing '-' (either '-' makes it negative),
// digits with at most one decimal point, and thousands separators as the
// calculator shows amounts ("1,500.50"). An empty text (blanks or a sign
// alone) is 0.
// Returns 0, or kMsgNotANumber (nothing stored) for any other text ("12a",
// "1e2", "1.2.3", "12/12/97", "1,50"), a number beyond a double, or a type
// other than these.
int parse_number(const char* text, void* destination, int type);

int parse_int(const char* text, int16_t* destination);
int parse_long(const char* text, int32_t* destination);
int parse_double(const char* text, double* destination);

#pragma once
// The system's own formatting engine. Every text the system produces is
// built here, so screens, reports, file names and messages agree.
//
// Conversion: %[-][0][width|*][.precision|.*][l]char
//   d u o x   integer; 16-bit (an int argument, sign-extended for d and
//             zero-extended for u o x) or, with l, 32-bit (an int32_t
//             argument; pass a long cast to int32_t)
//   c         character (an int argument); the character 0 gives no text
//   s         const char*; a null pointer gives no text
//   e f g     double (with or without l); precision default 6, and the
//             precision sets the decimals only, the text is never cut
//   r R       a run of one character: "%10r" with '-' gives ten '-',
//             "%*r" takes the count and then the character
//   other     that character itself ("%%" gives '%')
// Width and precision arguments taken by '*' are int (16-bit) values, in the
// order width, precision, value. Except for e f g, the precision limits the
// text of every conversion: "%02.2d" of 123 gives "12". With the 0 flag the
// zeros come before a minus sign ("%05d" of -12 gives "00-12").
#include <cstdarg>

// Receives one produced character per call.
using FormatOutput = void (*)(int ch, void* context);

// The engine: every character produced goes to `out`. Returns the count of
// characters produced.
int format_to(FormatOutput out, void* context, const char* format, va_list args);

// REQUIRES: buffer has room for everything produced plus the NUL; there is
// no length limit, the caller sizes the buffer.
// Returns the count of characters written, the NUL not counted.
int format_text(char* buffer, const char* format, ...);
int vformat_text(char* buffer, const char* format, va_list args);

// parse_number on any text, for every destination type.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "text/number_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Selected in = select(data, size, 5);
  const std::string text(reinterpret_cast<const char*>(in.data), in.size);
  // select takes the first byte modulo 5, the length of this list: a byte of 7 gives choice 2,
  // kParseDouble. A type added here needs that 5 raised.
  const int types[] = {kParseInt, kParseLong, kParseDouble, kParseFixed, 'X'};
  uint8_t destination[16] = {};
  parse_number(text.c_str(), destination, types[in.choice]);
  return 0;
}

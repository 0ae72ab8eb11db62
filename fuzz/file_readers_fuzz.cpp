// The data tool's readers of binary installation files (catalogue, screen
// formats, print layouts) on damaged bytes: refused with a reason or read,
// never a crash.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/catalogue_compiler.h"
#include "tools/layout_compiler.h"
#include "tools/screen_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Selected in = select(data, size, 3);
  std::vector<uint8_t> bytes(in.data, in.data + in.size);
  std::string text, error;
  switch (in.choice) {
    case 0: {
      CatalogueSource catalogue;
      if (read_catalogue(bytes, catalogue, error)) catalogue_bytes(catalogue);
      break;
    }
    case 1:
      screens_source(bytes, text, error);
      break;
    default:
      layouts_source(bytes, text, error);
      break;
  }
  return 0;
}

// The installation's source readers and compilers on any text: a fault is a
// SourceError, never a crash; what compiles reads back to the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tools/catalogue_compiler.h"
#include "tools/config_compiler.h"
#include "tools/layout_compiler.h"
#include "tools/message_compiler.h"
#include "tools/screen_compiler.h"
#include "tools/source_reader.h"

namespace {

// A broken expectation stops the process on the spot instead of throwing, so the handler for
// SourceError below cannot swallow it as an ordinary refusal.
void check(bool holds) {
  if (!holds) __builtin_trap();
}

// Choices 0 to 2 have a reader for the compiled form, so their result is taken back to source form
// and compared. The others are run for their faults alone and the result is dropped.
void compile(int choice, const std::vector<SourceLine>& lines) {
  switch (choice) {
    case 0: {
      CatalogueSource compiled = compile_catalogue(lines);
      CatalogueSource back;
      std::string error;
      check(read_catalogue(catalogue_bytes(compiled), back, error));
      check(catalogue_bytes(back) == catalogue_bytes(compiled));
      break;
    }
    case 1: {
      std::vector<uint8_t> bytes = compile_screens(lines);
      std::string text, error;
      check(screens_source(bytes, text, error));
      // The text written back need not match the fuzzed input, which may be laid out differently.
      // What has to agree is the bytes it compiles to.
      check(compile_screens(parse_source("back", text)) == bytes);
      break;
    }
    case 2: {
      std::vector<uint8_t> bytes = compile_layouts(lines);
      std::string text, error;
      check(layouts_source(bytes, text, error));
      check(compile_layouts(parse_source("back", text)) == bytes);
      break;
    }
    case 3:
      message_file_bytes(compile_messages(lines));
      break;
    case 4:
      help_file_bytes(compile_help(lines));
      break;
    case 5:
      compile_station(lines);
      break;
    case 6:
      compile_printer(lines);
      break;
    case 7:
      compile_paths(lines, "/root");
      break;
    case 8:
      compile_applications(lines);
      break;
    case 9:
      compile_printer_list(lines, "/root");
      break;
    default:
      compile_company(lines);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Selected in = select(data, size, 11);
  std::string_view text(reinterpret_cast<const char*>(in.data), in.size);
  try {
    compile(in.choice, parse_source("fuzz", text));
  } catch (const SourceError& e) {
    // A refusal has to tell the user something, so an empty reason counts as a failure of the
    // target.
    check(!e.text().empty());
  }
  return 0;
}

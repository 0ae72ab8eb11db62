/*
 * Checks the screen compiler by turning short source texts into the bytes of a screen file and
 * reading those bytes back. One source with two programs serves both the test of the record layout
 * and the round trip through screens_source. Faulty sources must raise a SourceError with a
 * fitting reason. The last test compiles installed screen sources into a scratch file, which the
 * screen-format functions then load.
 */
#include "tools/screen_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "records/data_file_header.h"
#include "screen/format_entry.h"
#include "screen/screen_format.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"
#include "tests/tools/install_fixture.h"

namespace {

std::vector<SourceLine> src(const std::string& text) { return parse_source("s.txt", text); }

// Record 0 is the file header, so the compiled entries start at 1.
const uint8_t* record(const std::vector<uint8_t>& bytes, int n) {
  return bytes.data() + static_cast<size_t>(n) * kFormatEntrySize;
}

// In section 1 the area comes after the field and the text, and in section 2 the line comes before
// the area, so a compiler that merely kept the source order would fail the check of the kinds.
constexpr const char* kTwoPrograms =
    "program 9\n"
    "section 1\n"
    "field row=5 col=10 number=1 source=\"V\" width=8 type=\"T\"\n"
    "text row=5 col=1 \"Name:\"\n"
    "area row=2 col=0 bottom=20 right=79\n"
    "repeat row=5 col=10 count=13 "
    "at=6:10,7:10,8:10,9:10,10:10,11:10,12:10,13:10,14:10,15:10,16:10,17:10,18:10\n"
    "field row=5 col=20 number=2 source=\"D\" width=6 type=\"J\" file=\"EMPL\" letter=\"A\"\n"
    "check row=5 col=20 type=\"F\" low=\"1\" high=\"9\" number=2\n"
    "section 2\n"
    "line row=3 col=0 last_row=3 last_col=79 \"~\"\n"
    "area row=3 col=0 bottom=3 right=79\n"
    "program 17\n"
    "section 4\n"
    "area row=1 col=0 bottom=1 right=79\n"
    "field row=1 col=1 number=3 source=\"V\" width=2 type=\"I\"\n"
    "check row=1 col=1 type=\"S\" count=3 values=\"A|C|I\"\n"
    "lookup row=1 col=1 key=16 shown=17 index=\"B\" align=\"R\"\n";

TEST(ScreenCompiler, WritesHeadersDirectoryAndEntriesInKindOrder) {
  std::vector<uint8_t> bytes = compile_screens(src(kTwoPrograms));
  DataFileHeader h = decode_header(bytes.data());
  // Program 9: header + area, text, 2 fields, check, 2 repeat entries, then
  // section 2's area and line = 10. Program 17: header + area, field,
  // check, look-up = 5.
  ASSERT_EQ(h.highest_record, 15);
  EXPECT_EQ(get_be16(record(bytes, 1) + kHeaderEntryCount), 10);
  // Program 9 has two fields but only one with source V, and the expected count is 1.
  EXPECT_EQ(get_be16(record(bytes, 1) + kHeaderValueCount), 1);
  EXPECT_EQ(get_be16(record(bytes, 11) + kHeaderEntryCount), 5);
  // Checks, repeats and look-ups keep their source order after the fields.
  const int kinds[] = {0,           kKindArea,   kKindText,  kKindField, kKindField,
                       kKindRepeat, kKindRepeat, kKindCheck, kKindArea,  kKindLine};
  // Entry i of program 9 is record 1 + i, because its header is record 1. Slot 0 of kinds is a
  // filler that the loop does not read.
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(record(bytes, 1 + i)[kDiskKind], kinds[i]) << "entry " << i;
  }
  // The section's first field carries the line-group mark, the other does not.
  EXPECT_NE(get_be32(record(bytes, 4) + kFieldGroupMark), 0u);
  EXPECT_EQ(get_be32(record(bytes, 5) + kFieldGroupMark), 0u);
  // Thirteen repeat positions: twelve in the first entry, one in the next.
  EXPECT_EQ(record(bytes, 6)[kRepeatCount], 13);
  // Each position takes two bytes, row first, so the twelfth pair starts at 2 * 11 and holds row
  // 17. The thirteenth, row 18, opens the next entry.
  EXPECT_EQ(record(bytes, 6)[kRepeatPairs + 2 * 11], 17);
  EXPECT_EQ(record(bytes, 7)[kRepeatPairs], 18);
  // Directory: programs 8-15 in record N + 2, 16-23 in N + 3; N + 1 is empty.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(h.highest_record + 4) * kFormatEntrySize);
  EXPECT_TRUE(is_empty_record(record(bytes, 16)));
  // A directory record holds eight four-byte numbers, each the record of a program's header.
  // Program 9 has slot 1 of its record and points to 1; program 17 has slot 1 of the next and
  // points to 11, while the absent program 16 reads 0.
  EXPECT_EQ(get_be32(record(bytes, 17) + 4 * 1), 1u);
  EXPECT_EQ(get_be32(record(bytes, 18) + 4 * 1), 11u);
  EXPECT_EQ(get_be32(record(bytes, 18)), 0u);
}

TEST(ScreenCompiler, PrintsBackToTheSameBytes) {
  std::vector<uint8_t> bytes = compile_screens(src(kTwoPrograms));
  std::string text, error;
  ASSERT_TRUE(screens_source(bytes, text, error)) << error;
  // The printed text may differ from kTwoPrograms in order or spacing; it only has to compile to
  // the same bytes.
  EXPECT_TRUE(compile_screens(src(text)) == bytes) << text;
}

TEST(ScreenCompiler, RefusesEntriesThatCannotShow) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Column 79 is the last one, so a field of width 2 placed there runs one column over, and the 13
  // characters of "more than ten" from column 70 would end at 82. The 26 characters of the fourth
  // text are one more than fit.
  const Case cases[] = {
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nbox row=1 col=1\n",
       "unknown kind 'box'"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nfield row=1 col=79 number=1 "
       "source=\"V\" width=2 type=\"T\"\n",
       "runs off the screen"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\ntext row=1 col=70 \"more than "
       "ten\"\n",
       "runs off the screen"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\ntext row=1 col=1 \"twenty-six "
       "characters long\"\n",
       "at most 25 fit"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nfield row=1 col=1 number=1 "
       "source=\"X\" width=2 type=\"T\"\n",
       "source must be V or D"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nfield row=1 col=1 number=1 "
       "source=\"V\" width=2 type=\"Q\"\n",
       "field type"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nsection 1\n", "given twice"},
      {"program 1\nprogram 1\n", "given twice"},
      {"text row=1 col=1 \"x\"\n", "before any section"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nfield row=1 col=1 number=1 "
       "source=\"V\" width=2 type=\"T\"\n"
       "field row=2 col=1 number=2 source=\"V\" width=2 type=\"T\"\nrepeat row=2 col=1 count=1 "
       "at=3:1\n",
       "first field"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nfield row=1 col=1 number=1 "
       "source=\"V\" width=2 type=\"T\"\nrepeat row=1 col=1 count=2 at=3:1\n",
       "but 1 positions"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nline row=2 col=5 last_row=2 "
       "last_col=4 \"~\"\n",
       "ends before it starts"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nline row=2 col=1 last_row=9 "
       "step=-1\n",
       "number_width"},
      {"program 1\nsection 1\narea row=0 col=0 bottom=23 right=79\nfield row=1 col=1 number=1 "
       "source=\"V\" width=2 type=\"T\" colour=\"red\"\n",
       "unknown setting 'colour'"},
  };
  for (const Case& c : cases) {
    try {
      compile_screens(src(c.text));
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const SourceError& e) {
      // Part of the reason is enough, but it must be the expected part: a source refused on other
      // grounds fails here. The failure is not fatal, so the remaining cases still run.
      EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.text << e.text();
      EXPECT_GT(e.line, 0) << e.text();
    }
  }
}

// The screen-format layer loads what the compiler wrote.
TEST(ScreenCompiler, ScreenFormatsLoadThroughTheSystem) {
  fs::path dir = scratch_dir("scfm");
  fs::create_directories(dir);
  const std::string path = (dir / "VNPYSCFM.DAT").string();
  std::vector<SourceLine> lines;
  // The lines of both files are joined and compiled in one call, so their programs share one file
  // and one directory.
  for (const char* name : {"framework.txt", "vnpy12.txt"}) {
    auto part = read_source(install_sources() + "/screens/" + name);
    lines.insert(lines.end(), part.begin(), part.end());
  }
  put_file_bytes(path, compile_screens(lines));
  system_checked = true;
  ScriptedConsole console(make_terminal_station());
  // The employee list lists its layouts four across, the others a row each.
  const std::pair<int, int> lists[] = {{12, 4}, {16, 12}};
  // Each pair is a program and the count that occurrence_count must give for it.
  for (const auto& [program, rows] : lists) {
    ASSERT_EQ(load_screen_formats_from(path.c_str(), "VNPYSCFM.DAT", program), 0)
        << console.take_output();
    int count = 0;
    EXPECT_EQ(occurrence_count(2, &count), 0);
    EXPECT_EQ(count, rows) << "program " << program;
    EXPECT_NE(value_address(kModeScreen, 3, 1), nullptr);
    EXPECT_NE(value_address(kModeScreen, 2, 2), nullptr);
    EXPECT_NE(find_format_entry(2, kKindArea), nullptr);
    // Released within the loop, so program 16 is loaded after program 12 has been given up.
    free_screen_formats();
  }
  arena_reset();
  fs::remove_all(dir);
}

}  // namespace

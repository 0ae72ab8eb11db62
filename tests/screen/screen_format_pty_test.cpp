// Screen formats as a user sees them: the installation's compiled screen
// format file loaded by a real program in a pseudo-terminal, the screen
// read back through a terminal emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/demo_folder.h"
#include "tests/support/pty_session.h"
#include "tools/screen_compiler.h"
#include "tools/source_reader.h"

namespace {

namespace fs = std::filesystem;

// Program 19 sits between two others, so loading it means getting past program 3. Its numbered
// line covers rows 6, 8, 10 and 12, and the repeat puts occurrences 2 and 3 of the row 6 field on
// rows 8 and 10.
constexpr char kScreens[] = R"(
program 3
section 1
area row=0 col=0 bottom=23 right=79
text row=1 col=1 "Program three"
program 19
section 2
area row=0 col=0 bottom=23 right=79
text row=2 col=3 "Name|~~~"
line row=4 col=0 last_row=4 last_col=9 "~"
line row=6 col=0 last_row=12 last_col=0 step=-2 number_width=3 "1"
field row=6 col=5 number=1 source=V width=10 type=T show=D align=L
repeat row=6 col=5 count=2 at=8:5,10:5
program 20
section 1
area row=0 col=0 bottom=23 right=79
text row=1 col=1 "Program twenty"
)";

class ScreenFormatScreen : public ::testing::Test {
 protected:
  void SetUp() override { bytes_ = compile_screens(parse_source("screens.txt", kScreens)); }

  // A cut at or beyond the image's size, such as the default npos, writes the whole file; a
  // smaller one keeps only that many leading bytes.
  void write(size_t cut = std::string::npos) {
    std::ofstream file(directory_ / "VNPYSCFM.DAT", std::ios::binary | std::ios::trunc);
    size_t size = cut < bytes_.size() ? cut : bytes_.size();
    file.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(size));
  }

  PtyOptions demo(const std::string& station, std::vector<std::string> args) {
    return demo_options(pty_bin("format_demo"), station, directory_, args);
  }

  ScratchFolder folder_{"vnscfm_pty_"};
  // Must stay below folder_: members are initialised in declaration order, and this one reads
  // folder_.path().
  fs::path directory_ = folder_.path();
  std::vector<uint8_t> bytes_;
};

TEST_F(ScreenFormatScreen, SectionTextLinesAndABoundValueAtItsOccurrence) {
  write();
  struct Case {
    const char* station;
    std::string vertical, horizontal;
  } cases[] = {
      {"pc", "\u2502", "\u2500"},
      {"terminal", "|", "-"},
  };
  for (const auto& c : cases) {
    PtySession s(demo(c.station, {"load:19", "draw:2", "bind:2:1:SMITH", "values:2:2"}));
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_text("DONE")) << c.station << "\n" << s.screen_dump();
    EXPECT_EQ(s.row_text(0).substr(0, 6), "LOAD 0") << s.screen_dump();
    std::string h3 = c.horizontal + c.horizontal + c.horizontal;
    // The text starts at column 3, hence the three leading blanks; the "|" and "~" in it come out
    // as the station's line characters.
    EXPECT_EQ(s.row_text(2), "   Name" + c.vertical + h3) << c.station << "\n" << s.screen_dump();
    std::string rule;
    for (int i = 0; i < 10; ++i) rule += c.horizontal;
    EXPECT_EQ(s.row_text(4), rule) << c.station;
    EXPECT_EQ(s.row_text(6), "  1") << c.station;
    EXPECT_EQ(s.row_text(7), "") << c.station;
    // Occurrence 2 falls on row 8 at column 5: the line number fills columns 0 to 2, columns 3 and
    // 4 stay blank, then the value follows. Rows 6 and 10 carry just their numbers, because only
    // this occurrence is shown.
    EXPECT_EQ(s.row_text(8), "  2  SMITH") << c.station;
    EXPECT_EQ(s.row_text(10), "  3") << c.station;
    EXPECT_EQ(s.row_text(12), "  4") << c.station;
    s.send("x");
    EXPECT_EQ(s.wait_for_exit(), 0);
  }
}

TEST_F(ScreenFormatScreen, TruncatedFileIsReportedAndTheProgramGoesOn) {
  // Records 0 to 3 only: the search for program 19 reads past the end.
  write(4 * 36);
  PtySession s(demo("terminal", {"load:19", "draw:2"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  // No message file: the report falls back to its built-in text and waits.
  ASSERT_TRUE(s.wait_for_text("Please refer to manual")) << s.screen_dump();
  // The report is still waiting at this point, so its row is read before the key that dismisses it
  // is sent.
  EXPECT_NE(s.row_text(23).find("63/5"), std::string::npos) << s.screen_dump();
  s.send("\r");
  // Drawing from the empty set reports the missing section the same way.
  ASSERT_TRUE(s.wait_for_row_text(23, "39/44")) << s.screen_dump();
  EXPECT_EQ(s.row_text(0).substr(0, 7), "LOAD -5") << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_text("DONE")) << s.screen_dump();
  // Row 2 would hold the section's text; a blank row means nothing was drawn.
  EXPECT_EQ(s.row_text(2), "") << s.screen_dump();
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

}  // namespace

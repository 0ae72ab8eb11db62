/*
 * Checks how help texts are found in their files and shown in a window. The fixture writes two
 * small help files into a folder of its own and points AFILES at it; show_help() then builds a key
 * from program, section, kind and number, picks the file and reads the text. Keys are queued
 * before each call, since the window waits for one to close it. The message cache, the environment
 * and run_context are shared by the whole process, so the fixture sets them up and clears them
 * again.
 */
#include "dialogs/help.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "services/big_endian.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "tests/support/console_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr char kEscape[] = "\x1b\x1b";
// Begins with the same ESC byte as Escape does; the bytes after it tell the two keys apart.
constexpr char kF1[] = "\x1bOP";

// One help text and its key. Each string in lines becomes a record of its own in the file.
struct Text {
  int program, section;
  char kind;
  int number;
  std::vector<std::string> lines;
};

// Writes a help file of the texts (given in key order), with an empty record
// after every text so that the search has to step over them.
void write_help(const fs::path& path, const std::vector<Text>& texts, int claimed_count = -1) {
  std::vector<HelpRecord> records;
  records.push_back(HelpRecord{});
  for (const Text& t : texts) {
    for (size_t i = 0; i < t.lines.size(); ++i) {
      records.push_back(
          make_help_record(t.program, t.section, t.kind, t.number, static_cast<int>(i + 1),
                           i == 0 ? static_cast<int>(t.lines.size()) : 0, t.lines[i]));
    }
    // Filled with 0xFF, so its key bytes are higher than those of the texts around it and break
    // the ascending order that a search would otherwise meet.
    HelpRecord empty;
    std::memset(empty.bytes, 0xFF, sizeof empty.bytes);
    records.push_back(empty);
  }
  // By default the true count without the header is stored. A caller can pass another count to
  // make a file whose header does not agree with its length.
  uint32_t n = claimed_count >= 0 ? static_cast<uint32_t>(claimed_count)
                                  : static_cast<uint32_t>(records.size() - 1);
  put_be32(records[0].bytes + 12, n);
  std::ofstream out(path, std::ios::binary);
  for (const HelpRecord& r : records)
    out.write(reinterpret_cast<const char*>(r.bytes), kHelpRecordSize);
}

struct HelpFixture : ::testing::Test {
  HelpFixture() : console(make_terminal_station()) {
    station_record = make_terminal_station();
    // Process number and test name together keep tests that run at the same time from writing into
    // each other's folder.
    dir = fs::temp_directory_path() /
          ("help_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    std::string value = dir.string() + "/";
    // setenv copies the string, so value may go out of scope afterwards.
    setenv("AFILES", value.c_str(), 1);
    unsetenv("AHELP");
    std::strcpy(run_context.prefix, "VNPY");
    message_pending = false;
    // Marks the cache as filled, so the two messages set up below are used. Their numbers, 1 and
    // 5, are the errors that the test of unusable files expects.
    message_cache_loaded = true;
    int slot = 0;
    for (int number : {1, 5}) {
      message_cache[slot].number = number;
      MessageRecord& r = message_cache[slot].record;
      r = MessageRecord{};
      r.bytes[kMessageKindOffset] = 'R';
      r.bytes[kMessageLinesOffset] = 1;
      std::string text = "Help file %s";
      std::memcpy(r.bytes + kMessageTextOffset, text.data(), text.size());
      ++slot;
    }
    write_help(dir / "UTILHELP.DAT",
               {{0, 0, 'X', 0, {"Standard keys: F1 help"}}, {0, 0, 'Y', 0, {"Answer Y or N"}}});
    write_help(dir / "VNPYHELP.DAT",
               {{0, 0, 'O', 0, {"Product menu text"}},
                {0, 19, 'X', 0, {"Menu of program 19", "second menu line"}},
                {19, 3, 'D', 12, {"Pay rate of the employee", "line two", "line three"}},
                {19, 3, 'V', 12, {"Value twelve"}},
                {20, 1, 'D', 5, {"Short text", "only two lines"}},
                {20, 1, 'D', 6, {"Next key's text"}}});
  }
  // Undoes what the constructor did to the globals and the environment, including an AHELP that a
  // test has set, so the next test starts without them.
  ~HelpFixture() override {
    for (auto& s : message_cache) s = MessageCacheSlot{};
    message_cache_loaded = false;
    message_pending = false;
    unsetenv("AFILES");
    unsetenv("AHELP");
    run_context.prefix[0] = 0;
    fs::remove_all(dir);
  }
  ScriptedConsole console;
  fs::path dir;
};

TEST(HelpKey, KeyAndFileForEachPlace) {
  std::strcpy(run_context.prefix, "VNPY");
  struct Case {
    int program, section;
    char kind;
    int number;
    uint8_t key[kHelpKeySize];
    const char* file;
  } cases[] = {
      {19, 3, 'D', 12, {19, 3, 'D', 0, 0, 12, 1}, "VNPYHELP.DAT"},
      {20, 2, 'V', 300, {20, 2, 'V', 0, 1, 44, 1}, "VNPYHELP.DAT"},
      {0, 19, 'X', 0, {0, 19, 'X', 0, 0, 0, 1}, "VNPYHELP.DAT"},
      {0, 0, 'O', 0, {0, 0, 'O', 0, 0, 0, 1}, "VNPYHELP.DAT"},
      {0, 0, 'X', 0, {0, 0, 'X', 0, 0, 0, 1}, "UTILHELP.DAT"},
      {0, 0, 'R', 0, {0, 0, 'R', 0, 0, 0, 1}, "UTILHELP.DAT"},
      {0, 0, 'W', 0, {0, 0, 'W', 0, 0, 0, 1}, "UTILHELP.DAT"},
      {0, 0, 'Y', 0, {0, 0, 'Y', 0, 0, 0, 1}, "UTILHELP.DAT"},
  };
  for (const auto& c : cases) {
    uint8_t key[kHelpKeySize];
    make_help_key(key, c.program, c.section, c.kind, c.number);
    EXPECT_EQ(std::memcmp(key, c.key, kHelpKeySize), 0)
        << c.program << "," << c.section << "," << c.kind << "," << c.number;
    EXPECT_EQ(help_file_name(c.program, c.section, c.kind, c.number), c.file)
        << c.program << "," << c.section << "," << c.kind << "," << c.number;
  }
  // This test runs without the fixture, so it has to empty the prefix itself.
  run_context.prefix[0] = 0;
}

using Help = HelpFixture;

// The last case is followed in the file by the text of number 6, so reading must end after the two
// lines of number 5. The first two cases differ only in their kind.
TEST_F(Help, TextOfTheKeyIsShownFromTheRightFile) {
  struct Case {
    int program, section;
    char kind;
    int number;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  } cases[] = {
      {19, 3, 'D', 12, {"Pay rate of the employee", "line two", "line three"}, {"Value twelve"}},
      {19, 3, 'V', 12, {"Value twelve"}, {"Pay rate"}},
      {0, 19, 'X', 0, {"Menu of program 19", "second menu line"}, {}},
      {0, 0, 'O', 0, {"Product menu text"}, {}},
      {0, 0, 'Y', 0, {"Answer Y or N"}, {}},
      {20, 1, 'D', 5, {"Short text", "only two lines"}, {"Next key's text"}},
  };
  for (const auto& c : cases) {
    console.take_output();
    console.terminal.push("\r");
    EXPECT_EQ(show_help(c.program, c.section, c.kind, c.number), 0) << c.shown[0];
    std::string out = console.take_output();
    for (const auto& line : c.shown) EXPECT_NE(out.find(line), std::string::npos) << line;
    for (const auto& line : c.not_shown) EXPECT_EQ(out.find(line), std::string::npos) << line;
    EXPECT_TRUE(console.terminal.keys.empty()) << c.shown[0];
    EXPECT_FALSE(message_pending);
  }
}

// A missing text is no error: the result is -1 and no message is left pending. Both files exist
// here; they just hold no such key.
TEST_F(Help, KeyWithoutTextReturnsMinusOneQuietly) {
  console.take_output();
  EXPECT_EQ(show_help(19, 3, 'D', 13), -1);
  EXPECT_EQ(show_help(0, 0, 'W', 0), -1);
  EXPECT_FALSE(message_pending);
}

TEST_F(Help, UnusableFileIsReportedWithItsError) {
  fs::remove(dir / "VNPYHELP.DAT");
  EXPECT_EQ(show_help(19, 3, 'D', 12), 1);
  EXPECT_TRUE(message_pending);
  // Cleared so that the check at the end proves a message from the second call and not the one
  // left by the first.
  message_pending = false;
  // The header claims 50 records although only two follow it, one text line and one empty record.
  // Reading such a file gives 5, where the missing file gave 1.
  write_help(dir / "VNPYHELP.DAT", {{19, 3, 'D', 12, {"a"}}}, 50);
  EXPECT_EQ(show_help(19, 3, 'D', 12), 5);
  EXPECT_TRUE(message_pending);
}

TEST_F(Help, F1InAHelpWindowShowsTheStandardKeysButNotFromThemselves) {
  console.take_output();
  // F1 opens the standard keys on top of the first text; the first Return closes that window and
  // the second closes the text beneath.
  console.terminal.push(kF1);
  console.terminal.push("\r");
  console.terminal.push("\r");
  EXPECT_EQ(show_help(19, 3, 'V', 12), 0);
  std::string out = console.take_output();
  EXPECT_NE(out.find("Standard keys: F1 help"), std::string::npos);
  EXPECT_TRUE(console.terminal.keys.empty());

  // In the standard keys' own window F1 is an ordinary key that closes it.
  console.terminal.push(kF1);
  // Left in the queue on purpose: F1 alone must close the window, so one key remains unread at the
  // end.
  console.terminal.push("\r");
  EXPECT_EQ(show_help(0, 0, 'X', 0), 0);
  out = console.take_output();
  EXPECT_EQ(out.find("F1=Standard Keys"), std::string::npos);
  EXPECT_EQ(console.terminal.keys.size(), 1u);
}

// The window must ignore Return, "q" and a blank and close on Escape. The second case has a text
// in the file, yet only its key is shown.
TEST_F(Help, WithAhelpSetTheKeyWindowShowsTheKeyUntilEscape) {
  setenv("AHELP", "1", 1);
  struct Case {
    int program, section;
    char kind;
    int number;
    std::vector<std::string> lines;
  } cases[] = {
      {0,
       19,
       'X',
       0,
       {"Help for application:VNPY:", "Program:0:", "Section:19:", "Data or Value:X:",
        "Data Number:0:", "<ESC>=Quit"}},
      {19, 3, 'D', 12, {"Program:19:", "Section:3:", "Data or Value:D:", "Data Number:12:"}},
  };
  for (const auto& c : cases) {
    console.take_output();
    console.terminal.push("\rq ");
    console.terminal.push(kEscape);
    EXPECT_EQ(show_help(c.program, c.section, c.kind, c.number), 0);
    std::string out = console.take_output();
    for (const auto& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_TRUE(console.terminal.keys.empty());
    EXPECT_EQ(out.find("Pay rate"), std::string::npos);
  }
}

}  // namespace

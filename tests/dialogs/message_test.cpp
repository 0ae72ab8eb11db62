/*
 * Tests the message dialogs by playing keys into a fake terminal and decoding the bytes they write
 * back into a 25 by 80 screen. The fixture writes message and help files into a directory of its
 * own, which AFILES names, and resets the global message state around each test. A test writes its
 * files, starts the console, queues keys and calls the dialog. It then reads either the final
 * screen or the screens kept at each waiting read, where the count of those reads tells how many
 * key bytes were asked for.
 */
#include "dialogs/message.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "records/data_file_header.h"
#include "screen/console.h"
#include "services/arena.h"
#include "services/run_context.h"
#include "tests/support/console_fixture.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
using Screen = std::vector<std::string>;

// What an ANSI terminal shows of `output`: cursor addressing, clearing and
// renditions are interpreted, every other byte below space is ignored.
Screen decode_screen(const std::string& output) {
  // The whole output is replayed from a blank screen on each call, so the result depends on
  // nothing but the bytes passed in.
  Screen screen(kRows, std::string(kColumns, ' '));
  int row = 0;
  int column = 0;
  for (size_t i = 0; i < output.size(); ++i) {
    unsigned char c = output[i];
    if (c == 0x1b && i + 1 < output.size() && output[i + 1] == '[') {
      size_t j = i + 2;
      std::string params;
      while (j < output.size() &&
             (std::isdigit(static_cast<unsigned char>(output[j])) || output[j] == ';')) {
        params += output[j++];
      }
      // A sequence cut off at the end of the output has no final letter yet, so decoding stops
      // there.
      if (j >= output.size()) break;
      char final = output[j];
      if (final == 'H') {
        // Missing parameters leave the cursor at home. The terminal counts from 1 and the screen
        // from 0, so "5;10" gives row 4, column 9.
        int r = 1, col = 1;
        std::sscanf(params.c_str(), "%d;%d", &r, &col);
        row = r - 1;
        column = col - 1;
      } else if (final == 'J') {
        screen.assign(kRows, std::string(kColumns, ' '));
      }
      // Jumps to the final letter, which the loop's own increment then passes, so no part of the
      // sequence is drawn as text.
      i = j;
      continue;
    }
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      // On the last row the cursor stays where it is; this model does not scroll.
      if (row < kRows - 1) ++row;
    } else if (c >= ' ') {
      // The wrap waits for the next printable byte. A character in column 79 leaves column at 80,
      // and the row changes when another character follows, not before.
      if (column >= kColumns) {
        column = 0;
        if (row < kRows - 1) ++row;
      }
      if (row >= 0 && row < kRows && column >= 0) screen[row][column] = static_cast<char>(c);
      ++column;
    }
  }
  return screen;
}

// Each row is printed with its number and between bars, so that trailing blanks show in a failure
// report.
std::string dump(const Screen& screen) {
  std::string text;
  for (int r = 0; r < kRows; ++r) text += std::to_string(r) + "|" + screen[r] + "|\n";
  return text;
}

// Keys typed ahead (seen by the look-ahead) and keys typed later (only a
// waiting read gets them); the screen is kept at every waiting read.
class ScreenTerminal : public TerminalDevice {
 public:
  void open() override {}
  void restore() override {}
  int key_waiting() override { return ahead.empty() ? 0 : 1; }
  // Typed-ahead bytes are handed out without a snapshot, so waits counts just the reads that had
  // to wait. The snapshot is taken before the key is delivered and shows what the user sees when
  // pressing it. With no keys left the terminal reports itself gone, so a dialog that reads too
  // often does not hang the test.
  int read_byte(int) override {
    if (!ahead.empty()) return pop(ahead);
    waits.push_back(decode_screen(output));
    if (keys.empty()) return kTerminalGone;
    return pop(keys);
  }
  void write(const uint8_t* bytes, int count) override {
    output.append(reinterpret_cast<const char*>(bytes), count);
  }
  void type(const std::string& bytes) {
    for (unsigned char c : bytes) keys.push_back(c);
  }
  Screen screen() const { return decode_screen(output); }

  std::deque<int> ahead;
  std::deque<int> keys;
  std::string output;
  std::vector<Screen> waits;

 private:
  static int pop(std::deque<int>& queue) {
    int c = queue.front();
    queue.pop_front();
    return c;
  }
};

// Each of these keys is three bytes long and therefore costs three waiting reads when typed later.
// The tests' counts of waits rest on that.
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kF1 = "\x1bOP";

std::string trimmed(const std::string& row) {
  size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? "" : row.substr(0, end + 1);
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep tests that run at the same time out of each
    // other's files.
    directory_ = std::filesystem::temp_directory_path() /
                 ("vnmsg_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    // The closing slash is needed because file names are appended to this string directly.
    afiles_ = directory_.string() + "/";
    setenv("AFILES", afiles_.c_str(), 1);
    // These are globals that an earlier test may have changed. A pending message would hide the
    // next one, and a filled cache would supply texts this test did not write.
    message_pending = false;
    message_cache_loaded = false;
    for (MessageCacheSlot& slot : message_cache) slot = MessageCacheSlot{};
    saved_context_ = run_context;
    // These three values make up the start of the expected message lines, "VNPY12:02.00:".
    std::strcpy(run_context.prefix, "VNPY");
    std::strcpy(run_context.version, "02.00");
    run_context.program_number = 12;
  }

  void TearDown() override {
    run_context = saved_context_;
    message_pending = false;
    message_cache_loaded = false;
    unsetenv("AFILES");
    std::filesystem::remove_all(directory_);
  }

  // A terminal console with the screen terminal in place.
  void start_console(bool set_up = true) {
    // Without set_up the console is built with no station given, which is the state that the tests
    // of early messages need.
    if (set_up) {
      console_ = std::make_unique<ScriptedConsole>(make_terminal_station());
    } else {
      console_ = std::make_unique<ScriptedConsole>();
    }
    set_terminal_device(&terminal_);
    // What the reset writes is flushed and then dropped, so output starts empty and holds just
    // what the tested call sends. The waits and keys are not cleared here; a test that starts
    // several consoles clears the waits itself.
    reset_screen();
    flush_output();
    terminal_.output.clear();
  }

  // A message's number is its position in the file, with the header as record 0. Messages 10, 20
  // and 21 therefore give 22 records, and the unused numbers hold default records. The map is
  // sorted, so its last key is the highest number. Passing highest makes the header claim
  // something else, such as 6 in a file that ends at record 3.
  void write_messages(const std::map<int32_t, MessageRecord>& messages, int32_t highest = -1) {
    if (highest < 0) highest = messages.empty() ? 0 : messages.rbegin()->first;
    int32_t last = messages.empty() ? 0 : messages.rbegin()->first;
    std::vector<MessageRecord> records(last + 1);
    records[0] = make_message_header(highest);
    for (const auto& [number, record] : messages) records[number] = record;
    std::ofstream file(afiles_ + kMessageFileName, std::ios::binary | std::ios::trunc);
    for (const MessageRecord& record : records) {
      file.write(reinterpret_cast<const char*>(record.bytes), kMessageRecordSize);
    }
  }

  void remove_messages() { std::filesystem::remove(afiles_ + kMessageFileName); }

  // The framework's help file with the RTN prompt's and the standard keys'
  // texts, in key order.
  void write_standard_keys_help(const std::string& keys_text,
                                const std::string& return_text = "Return prompt help") {
    HelpRecord header{};
    // Both counts must agree with the two lines written below, which follow the header record
    // directly.
    DataFileHeader h;
    h.highest_record = 2;
    h.record_count = 2;
    encode_header(h, header.bytes);
    HelpRecord lines[] = {make_help_record(0, 0, kHelpReturnPrompt, 0, 1, 1, return_text),
                          make_help_record(0, 0, kHelpMenu, 0, 1, 1, keys_text)};
    std::ofstream file(afiles_ + "UTILHELP.DAT", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(header.bytes), kHelpRecordSize);
    for (const HelpRecord& line : lines) {
      file.write(reinterpret_cast<const char*>(line.bytes), kHelpRecordSize);
    }
  }

  // The terminal after what the console still holds for the next key read.
  const ScreenTerminal& shown() const {
    if (video_state.unsent) flush_output();
    return terminal_;
  }
  std::string row(int r) const { return trimmed(shown().screen()[r]); }

  std::filesystem::path directory_;
  std::string afiles_;
  RunContext saved_context_{};
  ScreenTerminal terminal_;
  std::unique_ptr<ScriptedConsole> console_;
};

TEST_F(MessageTest, NumberZeroShowsNothing) {
  start_console();
  EXPECT_EQ(show_message(5, 0, ""), 0);
  EXPECT_EQ(shown().output, "");
  EXPECT_FALSE(message_pending);
}

// The expected line is built from the prefix and program number, the version, the place 7, the
// message number 1 and its kind R.
TEST_F(MessageTest, OneLineFormOnRow23ShowsTheStoredLine) {
  write_messages({{1, make_message('R', ' ', 1, "File %s not found")}});
  start_console();
  EXPECT_EQ(show_message(7, 1, "VNPY0105.DAT"), 1);
  // The one-line form shows the stored line; only the window form fills in
  // the caller's text.
  EXPECT_EQ(row(23), "VNPY12:02.00:7/1R-File %s not found");
  EXPECT_NE(shown().output.find('\a'), std::string::npos);
  EXPECT_TRUE(message_pending);
  EXPECT_TRUE(terminal_.waits.empty()) << "the one-line form does not wait";
}

// A place and a number of three digits each with a full text line would
// reach the bottom-right cell, whose writing scrolls a terminal: the line
// is cut before it.
TEST_F(MessageTest, TheOneLineFormNeverReachesTheLastColumn) {
  // The lead "VNPY12:02.00:152/101R-" takes 22 columns, so 57 of the 60 characters fit in columns
  // 0 to 78 and column 79 stays blank.
  const std::string text(60, 'x');
  write_messages({{101, make_message('R', ' ', 1, text.c_str())}});
  start_console();
  EXPECT_EQ(show_message(152, 101, ""), 101);
  const std::string shown_row = shown().screen()[23];
  EXPECT_EQ(trimmed(shown_row), "VNPY12:02.00:152/101R-" + std::string(57, 'x'));
  EXPECT_EQ(shown_row.size() > 79 ? shown_row[79] : ' ', ' ')
      << "the bottom-right cell is not written";
}

TEST_F(MessageTest, OnlyTheFirstOfTwoReportsIsShownUntilAcknowledged) {
  write_messages({{1, make_message('R', ' ', 1, "First condition")},
                  {2, make_message('R', ' ', 1, "Follow-on condition")}});
  start_console();
  EXPECT_EQ(show_message(3, 1, ""), 1);
  // The second report still returns its number although its text is held back, so the caller
  // cannot tell the difference.
  EXPECT_EQ(show_message(4, 2, ""), 2);
  EXPECT_EQ(row(23), "VNPY12:02.00:3/1R-First condition");

  terminal_.type("\r");
  wait_for_return();
  ASSERT_EQ(terminal_.waits.size(), 1u);
  // The prompt is read from the snapshot, because it is gone from the final screen once the key
  // has been taken.
  EXPECT_EQ(trimmed(terminal_.waits[0][22]), "Please Enter RTN To Continue:");
  EXPECT_EQ(row(22), "");
  EXPECT_EQ(row(23), "");
  EXPECT_FALSE(message_pending);

  // The same report that was held back above now appears, since the acknowledgement has cleared
  // message_pending.
  EXPECT_EQ(show_message(4, 2, ""), 2);
  EXPECT_EQ(row(23), "VNPY12:02.00:4/2R-Follow-on condition");
}

TEST_F(MessageTest, CachedMessageIsShownWhenTheFileCannotBeOpened) {
  write_messages({{kMsgInvalidEntry, make_message('E', ' ', 1, "Invalid entry")}});
  start_console();
  // The cache has to be loaded while the file still exists; the text shown after the removal can
  // then come from nowhere else.
  load_message_cache();
  EXPECT_EQ(message_cache[0].number, kMsgInvalidEntry);
  remove_messages();

  EXPECT_EQ(show_message(76, kMsgInvalidEntry, ""), kMsgInvalidEntry);
  EXPECT_EQ(row(23), "VNPY12:02.00:76/62E-Invalid entry");
  EXPECT_TRUE(terminal_.waits.empty());
}

// Only the kind and the text line of a cached message are used: its style and
// line count would ask for a window whose continuation lines cannot be read.
TEST_F(MessageTest, CachedWindowStyleMessageIsShownOnTheMessageRow) {
  write_messages({{kMsgInvalidEntry, make_message('E', 'W', 3, "Invalid entry", 70)}});
  start_console();
  load_message_cache();
  remove_messages();

  EXPECT_EQ(show_message(76, kMsgInvalidEntry, ""), kMsgInvalidEntry);
  EXPECT_EQ(row(23), "VNPY12:02.00:76/62E-Invalid entry");
  // Row 8 is where a window of three lines would put its first text line.
  EXPECT_EQ(row(8), "") << dump(shown().screen());
  EXPECT_TRUE(terminal_.waits.empty()) << "no window waits for a key";
  EXPECT_TRUE(message_pending);
}

TEST_F(MessageTest, CacheSlotOfAnUnreadableMessageStaysEmpty) {
  write_messages({{1, make_message('R', ' ', 1, "Only one")}});
  start_console();
  load_message_cache();
  // The cache counts as loaded even though none of its messages could be read, and number 0 marks
  // a slot as empty.
  EXPECT_TRUE(message_cache_loaded);
  for (const MessageCacheSlot& slot : message_cache) EXPECT_EQ(slot.number, 0);
}

// Each case starts from a good file, damages it in one way and asks for a number that can then not
// be read. The fallback waits for RTN by itself, unlike the ordinary one-line form, so its texts
// are checked in the snapshot and no message is pending afterwards.
TEST_F(MessageTest, FallbackTextWhenTheMessageCannotBeRead) {
  // How the file is damaged, as a change to a good file of messages 1-3.
  enum Damage {
    kNoFile,
    kIntact,
    kHighestClaims6,
    kCutInRecord2,
    kHeaderOnlyHalf,
    kHighestNegative
  };
  struct Case {
    const char* condition;
    Damage damage;
    int number;
  } cases[] = {
      {"no message file", kNoFile, 2},
      {"number beyond the highest", kIntact, 9},
      {"negative number", kIntact, -3},
      {"record missing although the header claims it", kHighestClaims6, 5},
      {"file cut inside the record", kCutInRecord2, 2},
      {"file shorter than its header", kHeaderOnlyHalf, 1},
      {"highest number negative", kHighestNegative, 1},
  };
  const std::string path = afiles_ + kMessageFileName;
  for (const Case& c : cases) {
    message_pending = false;
    // The terminal lives as long as the test, so waits of the case before would be counted again.
    terminal_.waits.clear();
    write_messages({{1, make_message('R', ' ', 1, "One")},
                    {2, make_message('R', ' ', 1, "Two")},
                    {3, make_message('R', ' ', 1, "Three")}},
                   c.damage == kHighestClaims6 ? 6 : 3);
    if (c.damage == kNoFile) remove_messages();
    // Two full records, the header and message 1, remain with the first 30 bytes of message 2.
    if (c.damage == kCutInRecord2) std::filesystem::resize_file(path, 2 * kMessageRecordSize + 30);
    if (c.damage == kHeaderOnlyHalf) std::filesystem::resize_file(path, 8);
    if (c.damage == kHighestNegative) {
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      // The highest number is stored in bytes 12 to 15 of the header with the high byte first, so
      // 0xff at byte 12 turns it negative.
      file.seekp(12);
      file.put(static_cast<char>(0xff));
    }
    start_console();
    terminal_.type("\r");
    EXPECT_EQ(show_message(8, c.number, "X.DAT"), c.number) << c.condition;
    std::string expected = "VNPY12:02.00:8/" + std::to_string(c.number) +
                           "-Please refer to manual for error description.";
    ASSERT_EQ(terminal_.waits.size(), 1u) << c.condition;
    EXPECT_EQ(trimmed(terminal_.waits[0][23]), expected) << c.condition;
    EXPECT_EQ(trimmed(terminal_.waits[0][22]), "Please Enter RTN To Continue:") << c.condition;
    EXPECT_FALSE(message_pending) << c.condition;
    // The old console is destroyed before the next case builds its own, so two never exist at
    // once.
    console_.reset();
  }
}

TEST_F(MessageTest, MessagesBesideADamagedRecordStillRead) {
  write_messages({{1, make_message('R', ' ', 1, "One")},
                  {2, make_message('R', ' ', 1, "Two")},
                  {3, make_message('R', ' ', 1, "Three")}});
  // Record 2 is cut short: record 1 reads as before.
  std::filesystem::resize_file(afiles_ + kMessageFileName, 2 * kMessageRecordSize + 30);
  start_console();
  show_message(8, 1, "");
  EXPECT_EQ(row(23), "VNPY12:02.00:8/1R-One");
  EXPECT_TRUE(terminal_.waits.empty());
}

// The lines are chained by number: 10 leads to 20, 20 to 21, and 0 ends the chain. The line count
// of 3 stands in the first record alone. The caller's text is filled in on continuation lines too,
// as the third line shows.
TEST_F(MessageTest, WindowMessageOfThreeLines) {
  write_messages({{10, make_message('W', 'W', 3, "First line of %s", 20)},
                  {20, make_message('W', 'W', 0, "Second line", 21)},
                  {21, make_message('W', 'W', 0, "Third line for %s", 0)}});
  write_standard_keys_help("Standard keys help text");
  struct Case {
    const char* keys;
    // An arrow closes a window of a single page, after its three bytes. F1 takes three reads, RTN
    // closes the help on the fourth and the message window on the fifth.
    int waits;
  } cases[] = {{"\x1b[A", 3}, {"\x1b[B", 3}, {"x", 1}, {"\x1bOP\r\r", 5}};
  for (const Case& c : cases) {
    message_pending = false;
    start_console();
    terminal_.waits.clear();
    terminal_.type(c.keys);
    EXPECT_EQ(show_message(31, 10, "PAYROLL"), 10);
    ASSERT_EQ(static_cast<int>(terminal_.waits.size()), c.waits) << "keys " << c.keys;
    const Screen& s = terminal_.waits[0];
    // Three text lines, the rule and the closing line: five text rows from
    // row 8, the frame on rows 7 and 14.
    EXPECT_EQ(s[7].substr(9, 2), "+-") << dump(s);
    EXPECT_EQ(s[8].substr(10, 60), std::string("First line of PAYROLL").append(39, ' '));
    EXPECT_EQ(trimmed(s[9].substr(10, 60)), "Second line");
    EXPECT_EQ(trimmed(s[10].substr(10, 60)), "Third line for PAYROLL");
    EXPECT_EQ(s[11].substr(10, 60), std::string(60, '-'));
    EXPECT_EQ(trimmed(s[12].substr(10, 60)),
              "Message Number: 31/ 10W:   Program:VNPY12:    Version:02.00:");
    EXPECT_EQ(s[13].substr(43, 26), "Touch any key to continue:");
    // All lines fit on one page, so no paging hint is offered.
    EXPECT_EQ(s[13].find("Up/Dn"), std::string::npos);
    EXPECT_NE(s[14].find("F1=Standard Keys"), std::string::npos) << dump(s);
    EXPECT_EQ(s[15].substr(9, 10), std::string(10, ' '));
    if (c.waits == 5) {
      // Reads 0 to 2 took the bytes of F1, so the snapshot at index 3 is the first with the help
      // on it.
      std::string help_screen = dump(terminal_.waits[3]);
      EXPECT_NE(help_screen.find("Standard keys help text"), std::string::npos) << help_screen;
    }
    // Closing the window is not an acknowledgement; the message stays pending until
    // wait_for_return.
    EXPECT_TRUE(message_pending);
    EXPECT_EQ(row(8), "") << "the window is closed";
    console_.reset();
  }
}

TEST_F(MessageTest, FortyLinesPageSixteenAtATime) {
  std::map<int32_t, MessageRecord> messages;
  constexpr int kLines = 40;
  constexpr int32_t kFirstContinuation = 100;
  for (int i = 0; i < kLines; ++i) {
    int32_t number = i == 0 ? 40 : kFirstContinuation + i - 1;
    int32_t next = i + 1 < kLines ? kFirstContinuation + i : 0;
    messages[number] =
        make_message('I', 'W', i == 0 ? kLines : 0, "Line " + std::to_string(i + 1), next);
  }
  write_messages(messages);
  start_console();
  // Down, Down, Down (no fourth page), Up, Up, Up (already at the first), RTN.
  terminal_.type(kDown + kDown + kDown + kUp + kUp + kUp + "\r");
  EXPECT_EQ(show_message(2, 40, ""), 40);
  // Six arrows of three bytes and RTN: a waiting read for every byte.
  ASSERT_EQ(terminal_.waits.size(), 6u * 3 + 1);
  // The screen at the first byte of each key.
  std::vector<Screen> pages;
  // Every third snapshot belongs to the first byte of a key: indexes 0, 3 and so on up to 18,
  // where RTN is read. Each shows the page left by the key before it.
  for (size_t i = 0; i < terminal_.waits.size(); i += 3) pages.push_back(terminal_.waits[i]);
  ASSERT_EQ(pages.size(), 7u);
  // Window: p = 16, m = 2, top = 10 - 19 / 2 = 1; text rows 2..17.
  auto first_line = [](const Screen& s) { return trimmed(s[2].substr(10, 60)); };
  auto last_line = [](const Screen& s) { return trimmed(s[17].substr(10, 60)); };
  struct {
    int page;
    const char* first;
  } expected[] = {{0, "Line 1"},  {1, "Line 17"}, {2, "Line 33"}, {3, "Line 33"},
                  {4, "Line 17"}, {5, "Line 1"},  {6, "Line 1"}};
  for (const auto& e : expected) {
    EXPECT_EQ(first_line(pages[e.page]), e.first) << "key " << e.page << "\n"
                                                  << dump(pages[e.page]);
  }
  EXPECT_EQ(last_line(pages[0]), "Line 16");
  EXPECT_EQ(last_line(pages[1]), "Line 32");
  EXPECT_EQ(trimmed(pages[2][9].substr(10, 60)), "Line 40");
  EXPECT_EQ(trimmed(pages[2][10].substr(10, 60)), "") << "rows past the last line are blank";
  for (const Screen& s : pages) {
    EXPECT_EQ(s[18].substr(10, 60), std::string(60, '-'));
    EXPECT_EQ(s[19].substr(10, 19), "Message Number:  2/");
    EXPECT_EQ(trimmed(s[20].substr(10, 25)), "Up/Dn Arrows to see more.");
  }
}

// The count of 2 in the first record ends the reading after one continuation, although message 7
// names itself as the next.
TEST_F(MessageTest, DamagedChainEndsAtTheLineCount) {
  // A continuation that points at itself must not loop or overrun.
  write_messages(
      {{3, make_message('R', 'W', 2, "Head", 7)}, {7, make_message('R', 'W', 0, "Loop", 7)}});
  start_console();
  terminal_.type("\r");
  show_message(1, 3, "");
  ASSERT_EQ(terminal_.waits.size(), 1u);
  const Screen& s = terminal_.waits[0];
  // Half of the text line count plus three is taken from row 10 with the fraction dropped: 5 / 2
  // is 2, so the frame's top is row 8.
  int top = 10 - (2 + 2 + 1) / 2;
  EXPECT_EQ(trimmed(s[top + 1].substr(10, 60)), "Head") << dump(s);
  EXPECT_EQ(trimmed(s[top + 2].substr(10, 60)), "Loop");
  EXPECT_EQ(s[top + 3].substr(10, 60), std::string(60, '-'));
}

// The stored percent signs must come out unchanged; a line passed to printf as its format would
// read arguments that do not exist, and %n would write to memory.
TEST_F(MessageTest, TextOfTheFileIsNeverUsedAsAFormat) {
  write_messages({{4, make_message('R', ' ', 1, "%d%x%n 100%% of %s %s")}});
  start_console();
  show_message(1, 4, "A.DAT");
  EXPECT_EQ(row(23), "VNPY12:02.00:1/4R-%d%x%n 100%% of %s %s");
}

TEST_F(MessageTest, WindowFormFillsTheTextButNeverFormatsTheLine) {
  write_messages({{4, make_message('R', 'W', 1, "%d%x%n 100%% of %s %s")}});
  start_console();
  terminal_.type("\r");
  show_message(1, 4, "A.DAT");
  ASSERT_EQ(terminal_.waits.size(), 1u);
  const Screen& s = terminal_.waits[0];
  int top = 10 - (1 + 2 + 1) / 2;
  // The first %s takes the caller's text, a further one becomes empty and %% becomes a single
  // percent sign. Other sequences such as %d stay as they are.
  EXPECT_EQ(trimmed(s[top + 1].substr(10, 60)), "%d%x%n 100% of A.DAT") << dump(s);
}

// A file name with its folders that the window's line cannot hold goes on
// in the next line, parted after a '/', so nothing of it is lost.
TEST_F(MessageTest, ALongTextFilledInGoesOnInTheNextLineOfTheWindow) {
  write_messages({{31, make_message('R', 'W', 2, "File is full: %s", 32)},
                  {32, make_message('R', 'W', 0, "Nothing more can be added to it.", 0)}});
  start_console();
  terminal_.type("\r");
  // The folder has 54 characters and the file name 12, which with the 14 of "File is full: " makes
  // 80, too many for a line of 60. The break comes after "/srv/payroll/" because the next slash
  // would already lie at character 68. The remaining 53 characters fit on the second line.
  const std::string folder = "/srv/payroll/" + std::string(40, 'd') + "/";
  show_message(38, 31, (folder + "VNPY0117.DAT").c_str());
  ASSERT_EQ(terminal_.waits.size(), 1u);
  const Screen& s = terminal_.waits[0];
  // Three text lines now, the rule and the closing line.
  const int top = 10 - (3 + 2 + 1) / 2;
  EXPECT_EQ(trimmed(s[top + 1].substr(10, 60)), "File is full: /srv/payroll/") << dump(s);
  EXPECT_EQ(trimmed(s[top + 2].substr(10, 60)), std::string(40, 'd') + "/VNPY0117.DAT") << dump(s);
  EXPECT_EQ(trimmed(s[top + 3].substr(10, 60)), "Nothing more can be added to it.") << dump(s);
  EXPECT_EQ(s[top + 4].substr(10, 60), std::string(60, '-')) << dump(s);
}

TEST_F(MessageTest, TypedAheadKeysAreDiscardedBeforeTheWindow) {
  write_messages({{6, make_message('R', 'W', 1, "Look at this")}});
  start_console();
  // The RTN among these keys would close the window unseen. Reads from ahead leave no snapshot, so
  // waits would then be empty.
  for (unsigned char c : std::string("abc\r")) terminal_.ahead.push_back(c);
  terminal_.type("\r");
  show_message(1, 6, "");
  ASSERT_EQ(terminal_.waits.size(), 1u) << "the window waited for a fresh key";
  EXPECT_NE(dump(terminal_.waits[0]).find("Look at this"), std::string::npos);
}

TEST_F(MessageTest, FatalKindEndsTheProgram) {
  write_messages({{9, make_message('F', ' ', 1, "Cannot go on")}});
  start_console();
  try {
    // The call must not return for kind F; it leaves through ProgramEnded, and the status is 0
    // even though the message is fatal.
    show_message(1, 9, "");
    FAIL() << "show_message returned from a fatal message";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  // The search covers everything written and not the final screen, so it does not depend on what
  // is drawn while the program ends.
  EXPECT_NE(shown().output.find("VNPY12:02.00:1/9F-Cannot go on"), std::string::npos);
}

TEST_F(MessageTest, FatalKindFromTheCacheEndsTheProgram) {
  write_messages({{kMsgInvalidEntry, make_message('F', ' ', 1, "Fatal cached")}});
  start_console();
  load_message_cache();
  remove_messages();
  // The kind is kept in the cache together with the text, so a fatal message still ends the
  // program when its file is gone.
  EXPECT_THROW(show_message(1, kMsgInvalidEntry, ""), ProgramEnded);
}

// The window style is ignored here and the bytes are compared exactly, since there is no screen
// layout yet. The text is padded with blanks to 58 characters, of which "Early trouble" takes 13.
// One key of any kind is awaited, and the message stays pending.
TEST_F(MessageTest, BeforeTheStationIsSetUpAPlainLine) {
  write_messages({{1, make_message('R', 'W', 1, "Early trouble")}});
  start_console(false);
  terminal_.type("x");
  EXPECT_EQ(show_message(50, 1, ""), 1);
  EXPECT_EQ(shown().output, "\r\n\aVNPY12:02.00:50/1R-Early trouble" + std::string(58 - 13, ' ') +
                                "\r\nPress Press RTN To Continue:");
  EXPECT_EQ(terminal_.waits.size(), 1u);
  EXPECT_TRUE(message_pending);
}

TEST_F(MessageTest, WindowWithoutMemoryFallsBackToOneLine) {
  write_messages({{5, make_message('R', 'W', 1, "Wanted a window")}});
  start_console();
  std::vector<uint8_t*> blocks;
  // Larger blocks go first and smaller ones fill the remaining gaps, each size until the arena
  // returns null. In the end not even 6 bytes can be had, and the window cannot get its memory.
  for (int size : {8000, 1000, 100, 6}) {
    while (uint8_t* block = arena_alloc(size)) blocks.push_back(block);
  }
  show_message(1, 5, "");
  EXPECT_EQ(row(23), "VNPY12:02.00:1/5R-Wanted a window");
  // The arena is shared with the other tests of this program, so the blocks are given back.
  for (uint8_t* block : blocks) arena_free(block);
}

// The text is complete without a message file, which suits a moment when nothing more can be
// allocated. It is placed on row 23 once the station is set up, and before that it is written as a
// plain line with a bell.
TEST_F(MessageTest, OutOfMemoryEndsTheProgram) {
  struct Case {
    bool set_up;
    const char* expected;
  } cases[] = {
      {true, "VNPY12:02.00:3/26R Out Of Memory. Size Needed - 40000"},
      {false, "\r\n\aVNPY12:02.00:3/26R Out Of Memory. Size Needed - 40000\r\n"},
  };
  for (const Case& c : cases) {
    start_console(c.set_up);
    EXPECT_THROW(out_of_memory(3, 40000), ProgramEnded);
    if (c.set_up) {
      EXPECT_EQ(row(23), c.expected);
    } else {
      EXPECT_EQ(shown().output, c.expected);
    }
    console_.reset();
  }
}

TEST_F(MessageTest, WaitForReturnOffersHelpAndTheExitChoices) {
  write_standard_keys_help("Standard keys", "Press RTN when you have read the message");
  struct Case {
    const char* condition;
    std::string keys;
    // This is an index into waits. For F1 the reads 0 to 2 take its bytes, so the help is up at
    // read 3, and read 4 is the prompt again. For Ctrl-Z the prompt is read 0, the exit choices
    // read 1 and the help read 2.
    int help_wait;  // the wait at which the help window shows, -1 none
    int waits;
  } cases[] = {
      {"RTN", "\r", -1, 1},
      {"any other key", "q", -1, 1},
      {"F1 shows the prompt's help", kF1 + "x" + "\r", 3, 5},
      {"Ctrl-Z, abort exit, then the help",
       "\x1a"
       "a"
       "x"
       "\r",
       2, 4},
  };
  for (const Case& c : cases) {
    start_console();
    message_pending = true;
    terminal_.waits.clear();
    terminal_.type(c.keys);
    try {
      // A read beyond the typed keys ends the program by exception. Catching it turns a wrong
      // number of reads into a report for this case, and the remaining cases still run.
      wait_for_return();
    } catch (const ProgramEnded&) {
      ADD_FAILURE() << c.condition << ": the keys ran out, waits " << terminal_.waits.size()
                    << " keys left " << terminal_.keys.size() << "\n"
                    << dump(shown().screen());
      console_.reset();
      continue;
    }
    ASSERT_EQ(static_cast<int>(terminal_.waits.size()), c.waits) << c.condition;
    EXPECT_EQ(trimmed(terminal_.waits[0][22]), "Please Enter RTN To Continue:") << c.condition;
    if (c.help_wait >= 0) {
      std::string screen = dump(terminal_.waits[c.help_wait]);
      EXPECT_NE(screen.find("Press RTN when you have read the message"), std::string::npos)
          << c.condition << "\n"
          << screen;
    }
    if (c.keys[0] == '\x1a') {
      EXPECT_EQ(trimmed(terminal_.waits[1][23]).substr(0, 44),
                "Abort exit, Quit, Product menu, Module menu:")
          << c.condition;
    }
    EXPECT_FALSE(message_pending) << c.condition;
    EXPECT_EQ(row(22), "") << c.condition;
    console_.reset();
  }
}

// Line slots as help hands them to the window.
std::vector<char> line_slots(int count) {
  std::vector<char> lines(count * kMessageLineSize, '\0');
  for (int i = 0; i < count; ++i) {
    std::string text = "Help line " + std::to_string(i + 1);
    std::memcpy(lines.data() + i * kMessageLineSize, text.c_str(), text.size());
  }
  return lines;
}

TEST_F(MessageTest, PlainWindowPagesEighteenLines) {
  start_console();
  std::vector<char> lines = line_slots(30);
  // The 30 lines make two pages, so the second Down changes nothing. Two arrows and RTN give the
  // seven reads, and the keys begin at reads 0, 3 and 6.
  terminal_.type(kDown + kDown + "\r");
  message_window(30, ATTR_POPUP, lines.data());
  ASSERT_EQ(terminal_.waits.size(), 7u);
  // p = 18, no closing lines: top = 10 - 19 / 2 = 1, text rows 2..19.
  const Screen& first = terminal_.waits[0];
  EXPECT_EQ(trimmed(first[2].substr(10, 60)), "Help line 1") << dump(first);
  EXPECT_EQ(trimmed(first[19].substr(10, 60)), "Help line 18");
  EXPECT_EQ(trimmed(first[20].substr(10, 25)), "Up/Dn Arrows to see more.");
  const Screen& second = terminal_.waits[3];
  EXPECT_EQ(trimmed(second[2].substr(10, 60)), "Help line 19");
  EXPECT_EQ(trimmed(second[13].substr(10, 60)), "Help line 30");
  EXPECT_EQ(trimmed(second[14].substr(10, 60)), "");
  EXPECT_EQ(trimmed(terminal_.waits[6][2].substr(10, 60)), "Help line 19") << "no third page";
}

// The sign is a switch and the lines are counted without it: -3 shows three lines but turns the
// help key off. F1 then closes the window like any other key, after its three bytes.
TEST_F(MessageTest, NegativeCountHasNoHelpKey) {
  write_standard_keys_help("Standard keys");
  start_console();
  std::vector<char> lines = line_slots(3);
  terminal_.type(kF1);
  message_window(-3, ATTR_POPUP, lines.data());
  ASSERT_EQ(terminal_.waits.size(), 3u) << "F1 closes the window";
  std::string screen = dump(terminal_.waits[0]);
  EXPECT_EQ(screen.find("F1=Standard Keys"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Help line 3"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Up/Dn"), std::string::npos);
}

TEST_F(MessageTest, WindowOfAnUnterminatedSlotIsCut) {
  start_console();
  // Three full slots without any NUL: each shows its 60 characters only.
  std::vector<char> lines(3 * kMessageLineSize, 'z');
  terminal_.type("\r");
  message_window(3, ATTR_POPUP, lines.data());
  ASSERT_EQ(terminal_.waits.size(), 1u);
  // With top at 10 - 4 / 2 = 8 the first text line is on row 9. The text fills columns 10 to 69,
  // and the frame in column 70 must be intact.
  EXPECT_EQ(terminal_.waits[0][9].substr(10, 61), std::string(60, 'z') + "|");
}

// The kind, the style and the line count take one byte each, then come 60 characters with their
// NUL in bytes 3 to 63. The number of the next line follows in bytes 64 to 67, high byte first. Of
// the 70 characters given, 10 are cut off.
TEST(MessageRecord, LayoutOfTheBytes) {
  MessageRecord record = make_message('F', 'W', 3, std::string(70, 'x'), 0x01020304);
  EXPECT_EQ(record.bytes[0], 'F');
  EXPECT_EQ(record.bytes[1], 'W');
  EXPECT_EQ(record.bytes[2], 3);
  EXPECT_EQ(message_text(record), std::string(60, 'x'));
  EXPECT_EQ(record.bytes[3 + 60], 0) << "the text is NUL-terminated within its field";
  EXPECT_EQ(record.bytes[64], 1);
  EXPECT_EQ(record.bytes[67], 4);
  EXPECT_EQ(message_next(record), 0x01020304);

  MessageRecord header = make_message_header(62);
  EXPECT_EQ(header.bytes[15], 62);
  // This byte holds one more than the highest number, 63 for 62.
  EXPECT_EQ(header.bytes[3], 63);
}

}  // namespace

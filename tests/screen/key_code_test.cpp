#include "screen/key_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/console.h"
#include "tests/support/console_fixture.h"

namespace {

struct KeyCase {
  std::string typed;
  std::vector<int> codes;
};

std::string describe(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    out += (c < 32 || c > 126) ? "\\x" + std::to_string(c) + " " : std::string(1, c);
  return out;
}

void expect_keys(const StationRecord& station, const KeyCase& c) {
  ScriptedConsole con(station);
  con.terminal.push(c.typed);
  std::vector<int> got;
  for (size_t i = 0; i < c.codes.size(); ++i) got.push_back(translate_key(0));
  EXPECT_EQ(got, c.codes) << "typed " << describe(c.typed);
  EXPECT_TRUE(con.terminal.keys.empty()) << "typed " << describe(c.typed);
}

TEST(TranslateKey, TerminalSequencesBecomeKeyCodes) {
  const KeyCase cases[] = {
      {"\x1b[A", {KEY_UP}},
      {"\x1b[B", {KEY_DOWN}},
      {"\x1b[D", {KEY_LEFT}},
      {"\x1b[C", {KEY_RIGHT}},
      {"\x1bOP", {KEY_F1}},
      {"\x1bOS", {KEY_F4}},
      {"\x1b[15~", {KEY_F5}},
      {"\x1b[20~", {KEY_F9}},
      {"\x1b[3~", {KEY_DELETE}},
      {"\x7f", {KEY_BACKSPACE}},
      {"\x1b\x1b", {KEY_ESCAPE}},
      {"a\r\x03\x1a\t", {'a', 13, 3, 26, 9}},
      {"\x1b[A\x1b[Bz", {KEY_UP, KEY_DOWN, 'z'}},
  };
  for (const KeyCase& c : cases) expect_keys(make_terminal_station(), c);
}

TEST(TranslateKey, APartialSequenceIsReplayedThenEndsWithZero) {
  const KeyCase cases[] = {
      // ESC x: no entry has x second, and it is no control sequence.
      {"\x1bx", {27, 'x', 0}},
      {"\x1bxq", {27, 'x', 0, 'q'}},
      // A control byte inside a control sequence ends it as typed bytes.
      {"\x1b[1\r", {27, '[', '1', '\r', 0}},
  };
  for (const KeyCase& c : cases) expect_keys(make_terminal_station(), c);
}

// A terminal's control sequence that the station does not list is one key,
// never typed characters: Home and End move in a field, the others are
// KEY_OTHER (ignored). The keys after it are read as before.
TEST(TranslateKey, UnlistedControlSequencesAreOneKey) {
  const KeyCase cases[] = {
      {"\x1b[H", {KEY_HOME}},        {"\x1bOH", {KEY_HOME}},
      {"\x1b[1~", {KEY_HOME}},       {"\x1b[7~", {KEY_HOME}},
      {"\x1b[F", {KEY_END}},         {"\x1bOF", {KEY_END}},
      {"\x1b[4~", {KEY_END}},        {"\x1b[8~", {KEY_END}},
      {"\x1b[21~", {KEY_OTHER}},     {"\x1b[24~", {KEY_OTHER}},
      {"\x1b[5~", {KEY_OTHER}},      {"\x1b[2~", {KEY_OTHER}},
      {"\x1b[Zq", {KEY_OTHER, 'q'}}, {"\x1b[15X", {KEY_OTHER}},
      {"\x1b[1;5A", {KEY_OTHER}},    {"\x1b[1;2P", {KEY_OTHER}},
      {"\x1bOx", {KEY_OTHER}},       {"\x1b[21~\x1b[A", {KEY_OTHER, KEY_UP}},
  };
  for (const KeyCase& c : cases) expect_keys(make_terminal_station(), c);
}

TEST(TranslateKey, PcExtendedKeysAreZeroAndTheScanCode) {
  const KeyCase cases[] = {
      {std::string("\0\x3b", 2), {KEY_F1}},
      {std::string("\0\x43", 2), {KEY_F9}},
      {std::string("\0\x48", 2), {KEY_UP}},
      {std::string("\0\x50", 2), {KEY_DOWN}},
      {std::string("\0\x4b", 2), {KEY_LEFT}},
      {std::string("\0\x4d", 2), {KEY_RIGHT}},
      {std::string("\0\x53", 2), {KEY_DELETE}},
      {"\x08", {KEY_BACKSPACE}},
      {"\x1b", {KEY_ESCAPE}},
      // Keys the station does not list are still one key each.
      {std::string("\0\x47", 2), {KEY_HOME}},
      {std::string("\0\x4f", 2), {KEY_END}},
      {std::string("\0\x44", 2), {KEY_OTHER}},
      {std::string("\0\x49Q", 3), {KEY_OTHER, 'Q'}},
      {"Q", {'Q'}},
  };
  for (const KeyCase& c : cases) expect_keys(make_pc_station(), c);
}

TEST(TranslateKey, TheFirstByteIsMatchedInItsLowSevenBits) {
  StationRecord rec = make_terminal_station();
  set_station_key(rec, kStationKeyF1 + 1, "\x02");
  expect_keys(rec, {"\x82", {KEY_F2}});
}

TEST(TranslateKey, AStationWithoutKeysPassesEveryByte) {
  StationRecord rec = make_terminal_station();
  for (int k = 0; k < kStationKeyCount; ++k) set_station_key(rec, k, "");
  expect_keys(rec, {std::string("\0\x1b[A", 4), {0, 27, '[', 'A'}});
}

}  // namespace

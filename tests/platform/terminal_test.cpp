/*
 * Puts a scripted device in place of the terminal to check reads, timeouts and writes, and checks
 * that os_console_number gives 0 for a list of system types.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>

namespace {

TEST(Terminal, AScriptedDeviceReplacesTheRealOne) {
  ScriptedTerminal term;
  set_terminal_device(&term);
  term.push("ab");
  EXPECT_EQ(terminal_key_waiting(), 1);
  EXPECT_EQ(terminal_read_byte(), 'a');
  EXPECT_EQ(terminal_read_byte(0), 'b');
  EXPECT_EQ(terminal_key_waiting(), 0);
  EXPECT_EQ(terminal_read_byte(), kTerminalGone);
  term.timeout_when_empty = true;
  EXPECT_EQ(terminal_read_byte(10), kTerminalTimeout);
  EXPECT_EQ(terminal_read_byte(), kTerminalGone) << "an untimed read never times out";
  terminal_write("xyz");
  terminal_write(reinterpret_cast<const uint8_t*>("q"), 0);
  EXPECT_EQ(term.output, "xyz");
  EXPECT_EQ(term.writes, 1) << "an empty write sends nothing";
  // The device is a local of this test, so the terminal must let go of it before it goes out of
  // scope.
  set_terminal_device(nullptr);
  EXPECT_NE(&terminal_device(), &term);
}

TEST(Terminal, NoMultiUserSystemAnswersWithAConsoleNumber) {
  for (int os : {5, 6, 7, 9, 19, 23, 99}) EXPECT_EQ(os_console_number(os), 0) << "OS type " << os;
}

}  // namespace

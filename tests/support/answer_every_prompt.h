#pragma once
// A console user who answers every prompt with RTN at once, so that a
// message window shown in the middle of a run without a terminal is passed;
// what the console showed is kept, to be looked at or printed on a failure.
#include <cstdint>
#include <string>

#include "platform/terminal.h"

class AnswerEveryPrompt : public TerminalDevice {
 public:
  void open() override {}
  void restore() override {}
  int key_waiting() override { return 0; }
  int read_byte(int) override { return '\r'; }
  void write(const uint8_t* bytes, int count) override {
    output.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  }
  std::string output;
};

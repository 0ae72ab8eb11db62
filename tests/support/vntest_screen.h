#pragma once
// Helpers for the dialog and field-input tests over the scripted console:
// the virtual screen read back from the window shadow buffers, a terminal
// that keeps a picture of the screen at every key read, the xterm keys of
// the terminal station, and a cached message text so that reports show.
#include <string>
#include <vector>

#include "platform/terminal.h"

using ScreenPicture = std::vector<std::string>;

// Row `row` (0-23) as shown now: pop-up windows over the full screen, cells
// never written as blanks, trailing blanks removed.
std::string screen_row(int row);
ScreenPicture screen_picture();
std::string picture_dump(const ScreenPicture& picture);

// Keeps the screen as it is each time the program waits for a key.
class SnapshotTerminal : public ScriptedTerminal {
 public:
  int read_byte(int timeout_ms) override;
  // True when some kept picture shows `text` on `row`.
  bool showed(int row, const std::string& text) const;
  std::string dump_all() const;
  std::vector<ScreenPicture> pictures;
};

// Installs `terminal` as the console device for the life of the object.
class TerminalSwap {
 public:
  explicit TerminalSwap(TerminalDevice* terminal);
  ~TerminalSwap();
  TerminalSwap(const TerminalSwap&) = delete;
  TerminalSwap& operator=(const TerminalSwap&) = delete;
};

// Puts message `number` with `text` into the message cache, so that a
// report of it is shown on row 23 as "\a<text>".
void cache_message(int number, const std::string& text);
void clear_message_cache();

namespace vnkey {
inline const std::string kUp = "\x1b[A";
inline const std::string kDown = "\x1b[B";
inline const std::string kRight = "\x1b[C";
inline const std::string kLeft = "\x1b[D";
inline const std::string kF1 = "\x1bOP";
inline const std::string kF6 = "\x1b[17~";
inline const std::string kF7 = "\x1b[18~";
inline const std::string kF8 = "\x1b[19~";
inline const std::string kF9 = "\x1b[20~";
inline const std::string kDelete = "\x1b[3~";
inline const std::string kBackspace = "\x7f";
inline const std::string kEscape = "\x1b\x1b";
inline const std::string kTab = "\t";
inline const std::string kReturn = "\r";
inline const std::string kCtrlZ = "\x1a";
inline const std::string kHome = "\x1b[H";
inline const std::string kEnd = "\x1b[F";
inline const std::string kF10 = "\x1b[21~";
inline const std::string kPageDown = "\x1b[6~";
}  // namespace vnkey

/*
 * Works out what a user would see from the shadow buffers of the screen and its windows, and keeps
 * such a picture at each key read. Cells make up rows and rows make up pictures, which the
 * searches and dumps then work on. The terminal swap and the message cache helpers change state
 * shared by the whole process, so a test has to undo them before the next one starts.
 */
#include "tests/support/vntest_screen.h"

#include "dialogs/message.h"
#include "screen/console.h"

namespace {

// Takes the highest-numbered window that covers the cell, and window 0 when none does. `last_row`
// and `last_column` are inclusive offsets: top 5 with last_row 3 covers rows 5 to 8.
int cell_char(int row, int column) {
  for (int w = kMaxWindow; w >= 1; --w) {
    const ScreenWindow& win = window_table[w];
    if (win.buffer_size == 0) continue;
    if (row >= win.top && row <= win.top + win.last_row && column >= win.left &&
        column <= win.left + win.last_column) {
      int cell = shadow_cell(w, row - win.top, column - win.left);
      // The character sits above the low eight bits: 0x4107 gives 0x41, an 'A'.
      return cell < kBlankCell ? ' ' : (cell >> 8);
    }
  }
  int cell = shadow_cell(0, row, column);
  return cell < kBlankCell ? ' ' : (cell >> 8);
}

}  // namespace

std::string screen_row(int row) {
  std::string text;
  for (int c = 0; c < kScreenColumns; ++c) text += static_cast<char>(cell_char(row, c));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

ScreenPicture screen_picture() {
  ScreenPicture picture;
  for (int r = 0; r < kScreenRows; ++r) picture.push_back(screen_row(r));
  return picture;
}

std::string picture_dump(const ScreenPicture& picture) {
  std::string text;
  for (size_t r = 0; r < picture.size(); ++r) {
    text += std::to_string(r) + "|" + picture[r] + "\n";
  }
  return text;
}

int SnapshotTerminal::read_byte(int timeout_ms) {
  // Taken before the read, so the picture shows the screen without the effect of the coming key.
  // Output after the last read is in no picture.
  pictures.push_back(screen_picture());
  return ScriptedTerminal::read_byte(timeout_ms);
}

bool SnapshotTerminal::showed(int row, const std::string& text) const {
  for (const ScreenPicture& p : pictures) {
    // `row` is not checked and must lie within the picture. Rows have lost their trailing blanks,
    // so a text that ends in blanks may not be found.
    if (p[row].find(text) != std::string::npos) return true;
  }
  return false;
}

std::string SnapshotTerminal::dump_all() const {
  std::string text;
  for (size_t i = 0; i < pictures.size(); ++i) {
    text += "--- read " + std::to_string(i) + "\n" + picture_dump(pictures[i]);
  }
  return text;
}

TerminalSwap::TerminalSwap(TerminalDevice* terminal) { set_terminal_device(terminal); }

// Leaves no device set instead of the earlier one, so swaps do not nest.
TerminalSwap::~TerminalSwap() { set_terminal_device(nullptr); }

void cache_message(int number, const std::string& text) {
  message_cache_loaded = true;
  for (MessageCacheSlot& slot : message_cache) {
    // The first slot that is free or has this number is taken; when other messages fill the cache,
    // nothing is stored.
    if (slot.number == 0 || slot.number == number) {
      slot.number = number;
      slot.record = make_message(' ', ' ', 1, text, 0);
      return;
    }
  }
}

void clear_message_cache() {
  for (MessageCacheSlot& slot : message_cache) slot = MessageCacheSlot{};
  message_cache_loaded = false;
  message_pending = false;
}

#include "platform/pc_video.h"

#include <cstring>
#include <deque>
#include <string>

#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

constexpr int kEscape = 27;

constexpr int kBackspaceKey = 8;
constexpr int kDeleteByte = 0x7f;
constexpr int kScanHome = 0x47;
constexpr int kScanEnd = 0x4F;
// Longest CSI sequence worth collecting; longer ones are dropped.
constexpr int kMaxSequence = 16;
// A CSI parameter beyond this names no key; it is not read further.
constexpr int kMaxParameter = 1000;

struct Memory {
  // Characters lie at even offsets, their attributes at the odd offset after each.
  uint8_t bytes[kPcMemoryBytes];
  bool present = true;
};

Memory mono_memory;
Memory colour_memory;
int display_segment = kPcColourSegment;
int cursor_row = 0;
int cursor_column = 0;

// What the terminal shows, as far as we know.
uint8_t sent[kPcMemoryBytes];
bool sent_valid = false;
int sent_segment = 0;
int terminal_rows = kPcRows;
// -1 equals no position on the display, so the next render places the cursor anew.
int sent_cursor_row = -1;  // where the terminal's cursor was left
int sent_cursor_column = -1;

// Holds one byte at most: pc_keyboard_read adds to it only after finding it empty.
std::deque<int> pending_keys;

Memory* memory_at(int segment) {
  if (segment == kPcMonoSegment) return &mono_memory;
  if (segment == kPcColourSegment) return &colour_memory;
  return nullptr;
}

// Never dereferences null, because display_segment is only set to segments that memory_at knows.
Memory& displayed() { return *memory_at(display_segment); }

// The PC character set as UTF-8; 0 shows as a space.
const char* const kCp437Low[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                   "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                   "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
const char* const kCp437High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ",
    "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ",
    "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕",
    "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦",
    "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐",
    "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};

// The PC character set in ASCII, for a plain rendering: each character as
// the one that reads most like it.
constexpr char kCp437LowAscii[] = " oo******oo*****><|!PS-|^v><L-^v";
constexpr char kCp437HighAscii[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 80-9F: letters with accents, money
    "aiounNao?--\?\?!<>"                // A0-AF
    "###|++++++|+++++++++-++++++++=++"  // B0-CF: shades and lines
    "+++++++++++#####"                  // D0-DF: lines and blocks
    "aBGpSsutFTOd8fen"                  // E0-EF: Greek
    "=+><||/~o..vn2# ";                 // F0-FF
static_assert(sizeof kCp437LowAscii == 32 + 1 && sizeof kCp437HighAscii == 128 + 1);

bool plain_rendering = false;

void append_char(std::string& out, int c) {
  if (plain_rendering) {
    if (c < 32) {
      out += kCp437LowAscii[c];
    } else if (c == 127) {
      out += '^';
    } else if (c > 127) {
      out += kCp437HighAscii[c - 128];
    } else {
      out += static_cast<char>(c);
    }
    return;
  }
  if (c < 32) {
    out += kCp437Low[c];
  } else if (c == 127) {
    out += "⌂";
  } else if (c > 127) {
    out += kCp437High[c - 128];
  } else {
    out += static_cast<char>(c);
  }
}

// CGA colour number -> ANSI colour number.
constexpr int kCgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_rendition(std::string& out, int attribute, bool colour) {
  out += "\x1b[0";
  if (colour && plain_rendering) {
    // Without colours a cell on a background still stands out, reversed.
    if (attribute & 0x70) out += ";7";
    if (attribute & 0x08) out += ";1";
    if (attribute & 0x80) out += ";5";
  } else if (colour) {
    int fg = attribute & 0x0f;
    int bg = (attribute >> 4) & 0x07;
    out += fg < 8 ? ";3" : ";9";
    out += static_cast<char>('0' + kCgaToAnsi[fg & 7]);
    out += ";4";
    out += static_cast<char>('0' + kCgaToAnsi[bg]);
    if (attribute & 0x80) out += ";5";
  } else {
    int colours = attribute & 0x77;
    if (attribute & 0x08) out += ";1";
    if ((attribute & 0x07) == 0x01) out += ";4";
    if (attribute & 0x80) out += ";5";
    if (colours == 0x70) out += ";7";
    if (colours == 0) out += ";8";
  }
  out += 'm';
}

void append_move(std::string& out, int row, int column) {
  // The terminal counts rows and columns from 1, the memory from 0.
  out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

// Row 1, column 2 lies at 160 + 4 = 164, with its attribute at 165.
int cell_offset(int row, int column) { return row * kPcColumns * 2 + column * 2; }

// A byte of a key's sequence within `timeout_ms`. A signal that ends
// nothing (a change of the terminal's size) does not cut the sequence.
int sequence_byte(int timeout_ms) {
  for (;;) {
    int b = terminal_read_byte(timeout_ms);
    if (b != kTerminalInterrupted || pending_signal() != 0) return b;
  }
}

// Terminals send the arrows, Home and End with either ESC [ or ESC O ahead
// of the same final letter; -1 for any other byte.
int cursor_key_scan(int final_byte) {
  switch (final_byte) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    default:
      return -1;
  }
}

int decode_csi() {
  // After ESC [: parameters, then a final byte from 40h to 7Eh.
  std::string params;
  for (int i = 0; i < kMaxSequence; ++i) {
    int b = sequence_byte(kLoneEscapeMs);
    // A timeout or interruption in mid-sequence drops the bytes collected so far.
    if (b < 0) return -1;
    if (b >= 0x40 && b <= 0x7e) {
      int first = 0;
      for (char c : params) {
        // Only the first parameter picks the key: 3;5 stops at the semicolon and counts as 3.
        if (c < '0' || c > '9') break;
        // Stops the growth at 9999 at most, so a long run of digits cannot overflow.
        if (first < kMaxParameter) first = first * 10 + (c - '0');
      }
      switch (b) {
        case '~':
          switch (first) {
            case 1:
            case 7:
              return kScanHome;
            case 4:
            case 8:
              return kScanEnd;
            case 3:
              return kScanDelete;
            case 11:
            case 12:
            case 13:
            case 14:
            case 15:
              // 13 gives 3Bh + 2 = 3Dh, which is F3.
              return kScanF1 + (first - 11);
            case 17:
            case 18:
            case 19:
            case 20:
            case 21:
              // The terminal's numbers skip 16, so F6 starts again at 17: 20 gives 3Bh + 5 + 3 =
              // 43h, F9.
              return kScanF1 + 5 + (first - 17);
            default:
              return -1;
          }
        default:
          // Parameters are ignored here, so an arrow sent with a modifier, as in ESC [1;5A,
          // arrives as the plain arrow.
          return cursor_key_scan(b);
      }
    }
    params += static_cast<char>(b);
  }
  return -1;
}

// After ESC O a single byte names the key: P to S are F1 to F4. A negative result of the read
// matches no case and ends as -1.
int decode_ss3() {
  int b = sequence_byte(kLoneEscapeMs);
  switch (b) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kScanF1 + (b - 'P');
    default:
      return cursor_key_scan(b);
  }
}

}  // namespace

int pc_memory_read(int segment, int offset) {
  Memory* m = memory_at(segment);
  if (!m || !m->present || offset < 0 || offset >= kPcMemoryBytes) return 0xff;
  return m->bytes[offset];
}

void pc_memory_write(int segment, int offset, int value) {
  Memory* m = memory_at(segment);
  if (!m || !m->present || offset < 0 || offset >= kPcMemoryBytes) return;
  // Only the low byte is kept: 141h is stored as 41h.
  m->bytes[offset] = static_cast<uint8_t>(value);
}

void pc_set_memory_present(int segment, bool present) {
  if (Memory* m = memory_at(segment)) m->present = present;
}

void pc_select_display(int segment) {
  // An unknown segment leaves the selection as it was, which displayed() relies on.
  if (memory_at(segment)) display_segment = segment;
}

int pc_display_segment() { return display_segment; }

void pc_bios_set_cursor(int row, int column) {
  // Stored unchecked: with a position off the display, character writes do nothing and pc_render
  // does not place the cursor.
  cursor_row = row;
  cursor_column = column;
}

int pc_bios_cursor_row() { return cursor_row; }
int pc_bios_cursor_column() { return cursor_column; }

void pc_bios_write_char_attr(int ch, int attribute) {
  if (cursor_row < 0 || cursor_row >= kPcRows || cursor_column < 0 || cursor_column >= kPcColumns)
    return;
  int at = cell_offset(cursor_row, cursor_column);
  // The BIOS calls write into the displayed memory even when it is marked as not present.
  Memory& m = displayed();
  m.bytes[at] = static_cast<uint8_t>(ch);
  m.bytes[at + 1] = static_cast<uint8_t>(attribute);
}

void pc_bios_scroll_up(int lines, int top, int left, int bottom, int right, int attribute) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= kPcRows) bottom = kPcRows - 1;
  if (right >= kPcColumns) right = kPcColumns - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // Zero, a negative count or more lines than the region has all become its full height; the copy
  // loop then does not run and every row is blanked.
  if (lines <= 0 || lines > height) lines = height;
  Memory& m = displayed();
  int width_bytes = (right - left + 1) * 2;
  // Going from the top down reads each row before it is overwritten. Scrolling rows 2 to 5 by 1
  // moves rows 3 to 5 into 2 to 4 and blanks row 5.
  for (int row = top; row <= bottom - lines; ++row)
    std::memmove(&m.bytes[cell_offset(row, left)], &m.bytes[cell_offset(row + lines, left)],
                 static_cast<size_t>(width_bytes));
  for (int row = bottom - lines + 1; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) {
      m.bytes[cell_offset(row, col)] = ' ';
      m.bytes[cell_offset(row, col) + 1] = static_cast<uint8_t>(attribute);
    }
}

void pc_set_plain(bool plain) {
  if (plain != plain_rendering) sent_valid = false;
  plain_rendering = plain;
}

bool pc_plain() { return plain_rendering; }

void pc_bios_beep() {
  const uint8_t bell = '\a';
  terminal_write(&bell, 1);
}

// Collects all output in one string and writes it once. Neighbouring changed cells need a single
// cursor move and, while the attribute stays the same, a single rendition; a skipped cell costs a
// new move.
void pc_render() {
  const Memory& m = displayed();
  bool colour = display_segment == kPcColourSegment;
  std::string out;
  if (!sent_valid || sent_segment != display_segment) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    // Nothing matches: every cell is sent once.
    for (int i = 0; i < kPcMemoryBytes; ++i) sent[i] = static_cast<uint8_t>(~m.bytes[i]);
    sent_valid = true;
    sent_segment = display_segment;
  }
  // -1 matches no cell and no attribute, so the first changed cell gets both a move and a
  // rendition.
  int term_row = -1;
  int term_col = -1;
  int rendition = -1;
  // Rows beyond the terminal's are not marked in `sent`, so their changes still go out once the
  // terminal has more rows.
  for (int row = 0; row < kPcRows && row < terminal_rows; ++row) {
    for (int col = 0; col < kPcColumns; ++col) {
      int at = cell_offset(row, col);
      if (m.bytes[at] == sent[at] && m.bytes[at + 1] == sent[at + 1]) continue;
      if (row != term_row || col != term_col) append_move(out, row, col);
      if (m.bytes[at + 1] != rendition) {
        rendition = m.bytes[at + 1];
        append_rendition(out, rendition, colour);
      }
      append_char(out, m.bytes[at]);
      sent[at] = m.bytes[at];
      sent[at + 1] = m.bytes[at + 1];
      term_row = row;
      // Past the last column the terminal's cursor waits to wrap: move
      // explicitly before the next cell.
      term_col = col + 1 < kPcColumns ? col + 1 : -1;
    }
  }
  // Ends in the ordinary rendition, so that output written between renders does not take on the
  // last cell's colours.
  if (!out.empty()) out += "\x1b[0m";
  const bool cursor_shown =
      cursor_row >= 0 && cursor_row < kPcRows && cursor_column >= 0 && cursor_column < kPcColumns;
  // Nothing changed and the cursor where it was: nothing to send.
  if (out.empty() &&
      (!cursor_shown || (cursor_row == sent_cursor_row && cursor_column == sent_cursor_column)))
    return;
  if (cursor_shown) {
    // Sending cells moves the terminal's cursor, so it is put back even when its own position has
    // not changed.
    append_move(out, cursor_row, cursor_column);
    sent_cursor_row = cursor_row;
    sent_cursor_column = cursor_column;
  } else {
    sent_cursor_row = sent_cursor_column = -1;
  }
  terminal_write(out);
}

void pc_forget_terminal() {
  sent_valid = false;
  sent_cursor_row = sent_cursor_column = -1;
}

// Zero or a negative count falls back to the full 25 rows.
void pc_set_terminal_rows(int rows) { terminal_rows = rows > 0 ? rows : kPcRows; }

void pc_video_reset() {
  std::memset(mono_memory.bytes, 0, sizeof mono_memory.bytes);
  std::memset(colour_memory.bytes, 0, sizeof colour_memory.bytes);
  mono_memory.present = true;
  colour_memory.present = true;
  display_segment = kPcColourSegment;
  plain_rendering = false;
  cursor_row = 0;
  cursor_column = 0;
  sent_valid = false;
  sent_cursor_row = sent_cursor_column = -1;
  pending_keys.clear();
}

void pc_video_leave() {
  std::string out = "\x1b[0m";
  append_move(out, kPcRows - 1, 0);
  out += "\r\n";
  terminal_write(out);
  // The line feed may have scrolled the terminal, so `sent` no longer describes it.
  sent_valid = false;
  sent_cursor_row = sent_cursor_column = -1;
}

int pc_keyboard_read() {
  for (;;) {
    if (!pending_keys.empty()) {
      int k = pending_keys.front();
      pending_keys.pop_front();
      return k;
    }
    int b = terminal_read_byte(-1);
    if (b < 0) return b;
    // Terminals send either 7Fh or 08h for Backspace; the caller sees 8 for both.
    if (b == kDeleteByte || b == kBackspaceKey) return kBackspaceKey;
    if (b != kEscape) return b;
    int next = sequence_byte(kLoneEscapeMs);
    // An ending signal while the sequence is awaited ends the program; it
    // must not first deliver an Escape the program would act on.
    if (next == kTerminalInterrupted) return next;
    // Nothing followed in time, so this was the Escape key itself.
    if (next < 0) return kEscape;
    int scan;
    if (next == '[') {
      scan = decode_csi();
    } else if (next == 'O') {
      scan = decode_ss3();
    } else {
      // ESC and an ordinary key: both arrive as typed.
      pending_keys.push_back(next);
      return kEscape;
    }
    // A sequence a PC keyboard has no key for is dropped.
    if (scan < 0) continue;
    // The 0 goes out now and the scan code at the next call: ESC [ A yields 0, then 48h.
    pending_keys.push_back(scan);
    return 0;
  }
}

int pc_keyboard_waiting() { return !pending_keys.empty() || terminal_key_waiting() ? 1 : 0; }

void pc_keyboard_reset() { pending_keys.clear(); }

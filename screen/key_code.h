#pragma once
// What the translated key reader returns: a character 0-255, or one of the
// negative codes below for a key whose sequence the station record lists.
#include <cstdint>

using KeyCode = int;

constexpr int KEY_F1 = -1;
constexpr int KEY_F2 = -2;
constexpr int KEY_F3 = -3;
constexpr int KEY_F4 = -4;
constexpr int KEY_F5 = -5;
constexpr int KEY_F6 = -6;
constexpr int KEY_F7 = -7;
constexpr int KEY_F8 = -8;
constexpr int KEY_F9 = -9;
constexpr int KEY_UP = -11;
constexpr int KEY_DOWN = -12;
constexpr int KEY_LEFT = -13;
constexpr int KEY_RIGHT = -14;
constexpr int KEY_BACKSPACE = -15;
constexpr int KEY_DELETE = -16;
constexpr int KEY_ESCAPE = -17;
// Keys no station record lists: Home and End (the PC keyboard's, and a
// terminal's control sequences for them) move within a field; any other
// extended key or control sequence of a terminal (F10, F11, Page Up, a
// Shift- or Ctrl-arrow) is KEY_OTHER, which every dialog ignores, so that
// its bytes are never taken as typed characters.
constexpr int KEY_HOME = -18;
constexpr int KEY_END = -19;
constexpr int KEY_OTHER = -20;

constexpr int KEY_TAB = 9;
constexpr int KEY_RTN = 13;
constexpr int KEY_CTRL_C = 3;
constexpr int KEY_CTRL_Z = 26;

// The character that rings the bell when written.
constexpr int kBell = 7;

constexpr int kKeyTableSize = 17;
constexpr int kReplaySize = 80;

// One entry of the key table: a negative code and the station's sequence
// for it (first byte, then the NUL-terminated rest). The table follows the
// station record's order and ends with code 0.
struct KeyTableEntry {
  int code;
  uint8_t sequence[26];
  int length;
};

extern KeyTableEntry key_table[kKeyTableSize];

// Fills the key table from the global station record; setup_video and
// open_console call it. An entry that lists no sequence never matches.
void load_key_table();

// The translated key reader: reads raw keys (read_key mode 0) and returns a
// KeyCode. A sequence that starts like a listed one but then differs yields
// its first byte, then the collected bytes one by one, then one 0; except
// a PC extended key (0 and its scan code) and a terminal's control sequence
// (ESC [ parameters and a final byte, or ESC O and one byte), which are one
// key each: KEY_HOME, KEY_END or KEY_OTHER.
KeyCode translate_key(int raw);

// Empties the replay buffer (a new program starts with none).
void clear_key_replay();

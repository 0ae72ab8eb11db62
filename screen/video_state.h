#pragma once
// The console model of one program: cursor and attributes of a PC display,
// the terminal output buffer, the key look-ahead and replay buffer.
#include <cstdint>

// AttributeFlags: the six bits every output call passes. What each looks
// like is the station's choice; the system uses them consistently.
using AttributeFlags = int;
constexpr int ATTR_NORMAL = 0;
constexpr int ATTR_TITLE = 1;    // titles and prompts
constexpr int ATTR_MESSAGE = 2;  // message text and errors
constexpr int ATTR_HEADER = 4;   // header lines, line-editor labels
constexpr int ATTR_EDIT = 8;     // the field being edited
constexpr int ATTR_POPUP = 16;   // help and look-up windows
constexpr int ATTR_CALC = 32;    // the calculator
constexpr int kAttrFlagMask = 0x3f;
constexpr int kAttrBitCount = 6;

// Screen geometry.
constexpr int kScreenRows = 24;
constexpr int kScreenColumns = 80;
constexpr int kHardwareRows = 25;
constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;

constexpr int kOutputBufferSize = 80;
constexpr int kConsoleCount = 32;
// The look-ahead holds 255 for a key whose byte is 0.
constexpr int kLookAheadZero = 255;

// A PC cell writer: cell = character in the low byte, attribute high.
using PutCellRoutine = void (*)(int row, int column, int cell);

struct VideoState {
  int cursor_row;
  int cursor_column;
  int attribute_word;          // PC attribute in the high byte
  uint8_t attribute_bytes[7];  // normal, then flag bits 0..5
  PutCellRoutine put_cell;
  int flags;  // current AttributeFlags
  bool video_ready;
  int recording;  // record into shadow buffers while > 0
  int current_window;
  bool console_open;
  int console_number;
  uint8_t output_buffer[kOutputBufferSize];
  int output_count;
  int look_ahead;
  uint8_t replay[kOutputBufferSize];
  int replay_position;
  int display_kind;  // as chosen by setup_video
  bool unsent;       // drawn since the last flush_output
};

extern VideoState video_state;

// True when output goes to a PC display (set up, ready, not a terminal).
bool pc_display_ready();

#pragma once
// The console's record of UTCONFIG.DAT (record number = console number + 1).
// Only the display and keyboard fields are named here; the other bytes belong
// to their users (printers, station date) and are kept as they are.
//
// offset width meaning
//      0    10 station description; "UNDEFINED" marks a station not set up
//     25    25 clear-screen sequence (terminals)
//     50    25 attribute entry "normal"
//     75   6x25 attribute entries of flag bits 0..5 (75, 100, ... 200)
//    225    25 auxiliary-port-on sequence
//    250    25 auxiliary-port-off sequence
//    275    25 clear-screen sequence before report display
//    300  16x25 key sequences: up, down, left, right, F1..F9, delete,
//              backspace, escape
//    700     1 fill character of empty entry-field positions
//    701     1 vertical line character
//    702     1 horizontal line character
//    703     1 top-left corner       704 top-right corner
//    705     1 bottom-right corner   706 bottom-left corner
//    707    25 cursor-addressing lead-in
//    732    25 cursor-addressing separator
//    757    25 cursor-addressing trailer
//    782     1 value added to the row before it is sent
//    783     1 value added to the column before it is sent
//    784     1 'Y' when the row is sent first
//    785     1 coordinate encoding: 1 one byte, 3 three digits, else two
//    786     9 station date, eight characters and NUL
//    807     1 display kind: 0 terminal, 1 PC mono first, 2 PC colour first,
//              other PC through the BIOS; after set-up 1, 2 or 3 as chosen
//
// Text fields are NUL-terminated within their width. For a PC display an
// attribute entry's first byte is the PC attribute byte. A PC station lists
// an extended key as the two bytes 0 and the scan code, so a key sequence is
// its first byte followed by the NUL-terminated rest.
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kStationRecordSize = 810;
constexpr int kStationSequenceWidth = 25;

constexpr int kStationDescription = 0;
constexpr int kStationDescriptionWidth = 10;
constexpr int kStationClearScreen = 25;
constexpr int kStationAttrNormal = 50;
constexpr int kStationAttrBits = 75;
constexpr int kStationAuxOn = 225;
constexpr int kStationAuxOff = 250;
constexpr int kStationReportClear = 275;
constexpr int kStationKeys = 300;
constexpr int kStationKeyCount = 16;
constexpr int kStationFillChar = 700;
constexpr int kStationVertical = 701;
constexpr int kStationHorizontal = 702;
constexpr int kStationTopLeft = 703;
constexpr int kStationTopRight = 704;
constexpr int kStationBottomRight = 705;
constexpr int kStationBottomLeft = 706;
constexpr int kStationCursorLeadIn = 707;
constexpr int kStationCursorSeparator = 732;
constexpr int kStationCursorTrailer = 757;
constexpr int kStationRowOffset = 782;
constexpr int kStationColumnOffset = 783;
constexpr int kStationRowFirst = 784;
constexpr int kStationCoordEncoding = 785;
constexpr int kStationDate = 786;
constexpr int kStationDateWidth = 9;
constexpr int kStationDisplayKind = 807;

// Display kinds.
constexpr int kDisplayTerminal = 0;
constexpr int kDisplayMonoFirst = 1;
constexpr int kDisplayColourFirst = 2;
constexpr int kDisplayBios = 3;

// Coordinate encodings.
constexpr int kCoordOneByte = 1;
constexpr int kCoordThreeDigits = 3;

// Index of a key sequence in the record's order.
enum StationKey {
  kStationKeyUp = 0,
  kStationKeyDown,
  kStationKeyLeft,
  kStationKeyRight,
  kStationKeyF1,  // F1..F9 follow in order
  kStationKeyDelete = kStationKeyF1 + 9,
  kStationKeyBackspace,
  kStationKeyEscape,
};

struct StationRecord {
  uint8_t bytes[kStationRecordSize];
};
static_assert(sizeof(StationRecord) == kStationRecordSize);

// The station record of this console, read once per program run.
extern StationRecord station_record;

// A NUL-terminated text field of the record, without its terminator.
std::string station_text(const StationRecord& rec, int offset, int width);
// Stores `text` NUL-terminated (cut to width - 1) and zero-fills the rest.
void set_station_text(StationRecord& rec, int offset, int width, std::string_view text);

// 25-byte sequence fields (clear screen, attribute entries, cursor
// addressing, auxiliary port): the bytes up to the first NUL.
std::string station_sequence(const StationRecord& rec, int offset);
void set_station_sequence(StationRecord& rec, int offset, std::string_view seq);

// Attribute entry: -1 the normal entry, 0..5 the entry of that flag bit.
int attribute_entry_offset(int bit);

// Key sequence `key` (StationKey): the first byte, then the NUL-terminated
// rest, so the two bytes 0 and a scan code are one sequence. Empty when
// both the first and second bytes are 0 (the key is not listed).
std::string station_key(const StationRecord& rec, int key);
void set_station_key(StationRecord& rec, int key, std::string_view seq);

int station_byte(const StationRecord& rec, int offset);
void set_station_byte(StationRecord& rec, int offset, int value);

// Builders for tests and for the installation builder.
//
// make_pc_station: "PC COLOUR", display kind 2 (colour memory first), PC
// attribute bytes normal 07h, bit 0 0Fh, bit 1 4Fh, bit 2 1Fh, bit 3 70h,
// bit 4 30h, bit 5 2Fh; keys as 0 and their scan codes (F1-F9 3Bh-43h, up
// 48h, down 50h, left 4Bh, right 4Dh, delete 53h), backspace 8, escape 27;
// the PC line-drawing characters (B3h, C4h, DAh, BFh, D9h, C0h), fill '_'.
StationRecord make_pc_station();
// make_terminal_station: "XTERM", display kind 0, an xterm-like terminal:
// clear "ESC[H ESC[2J", normal "ESC[0m", bits 0-5 bold, reverse, underline,
// reverse, blink, bold; ANSI cursor addressing ESC [ row ; col H with offset
// 1 and two-digit coordinates, row first; xterm's key sequences (ESC [ A..D,
// ESC O P..S, ESC [15~ .. ESC [20~, ESC [3~, 7Fh, ESC ESC for escape);
// '|', '-', '+' for the lines, fill '_'.
StationRecord make_terminal_station();

#pragma once
// Context help: texts of 60-character lines in "UTILHELP.DAT" (the
// framework's own) or "%sHELP.DAT" (the product's), in the AFILES directory.
//
// HelpRecord, 70 bytes (record 0 is the file header; its bytes 12-15, high
// byte first, hold N; records 1..N are sorted by their seven key bytes):
//   offset size meaning
//   0      1    program number (0 for menus and framework prompts)
//   1      1    section (menu of a program: the program number)
//   2      1    kind: 'D'/'V' field source, 'X' program menu and standard
//               keys, 'O' product menu, 'R' RTN prompt, 'W' look-up list,
//               'Y' yes/no confirmation
//   3      1    0
//   4      2    data number, high byte first
//   6      1    line number, 1 for the first line of a text
//   7      1    first line's record: the number of lines L of the text
//   8      61   the line, NUL-terminated, at most 60 characters
//   69     1    not read
// The L lines of a text are the first line's record and the L - 1 records
// that follow it.
#include <cstdint>
#include <string>
#include <string_view>

#include "services/status.h"

constexpr int kHelpRecordSize = 70;
constexpr int kHelpKeySize = 7;
constexpr int kHelpKeyProgram = 0;
constexpr int kHelpKeySection = 1;
constexpr int kHelpKeyKind = 2;
constexpr int kHelpKeyDataNumber = 4;
constexpr int kHelpKeyLine = 6;
constexpr int kHelpLineCount = 7;
constexpr int kHelpLine = 8;
constexpr int kHelpLineWidth = 61;
constexpr int kHelpLineChars = 60;

struct HelpRecord {
  uint8_t bytes[kHelpRecordSize];
};
static_assert(sizeof(HelpRecord) == kHelpRecordSize);

constexpr char kHelpMenu = 'X';
constexpr char kHelpProductMenu = 'O';
constexpr char kHelpReturnPrompt = 'R';
constexpr char kHelpLookup = 'W';
constexpr char kHelpConfirm = 'Y';

constexpr int kPlaceHelp = 149;

// The seven key bytes of (program, section, kind, data number, line).
void make_help_key(uint8_t* key, int program, int section, char kind, int data_number,
                   int line = 1);
// A record of the help file: key, line count (first line only, else 0) and
// line text. Used by the help compiler and by tests.
HelpRecord make_help_record(int program, int section, char kind, int data_number, int line,
                            int line_count, std::string_view text);
// The file a key is looked up in: "UTILHELP.DAT" when program, section and
// data number are all 0 and the kind is not 'O', else the product prefix
// followed by "HELP.DAT". Without directory.
std::string help_file_name(int program, int section, char kind, int data_number);

// show_help's answer for a key without a text.
constexpr Status kNoHelpText{-1};

// Shows the text of the key in the paging window. Returns 0 when a text was
// shown, kNoHelpText when the key has no text, or show_message(149, code,
// file name) when the file cannot be used. While "AHELP" is set, shows the
// key window instead.
Status show_help(int program, int section, char kind, int data_number);
// The key window: the key's values until ESC. Returns 0.
Status show_help_key(int program, int section, char kind, int data_number);

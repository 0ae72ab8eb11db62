#include "dialogs/help.h"

#include <algorithm>
#include <cstring>

#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "platform/environment.h"
#include "records/record_search.h"
#include "screen/console.h"
#include "screen/key_code.h"
#include "screen/video_state.h"
#include "screen/window_table.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "services/system_state.h"
#include "text/format.h"

namespace {

constexpr char kUtilityHelpFile[] = "UTILHELP.DAT";
constexpr char kShowKeysVariable[] = "AHELP";
constexpr int kFileHeaderSize = 16;
constexpr int kHeaderLastRecord = 12;

constexpr int kKeyWindowTop = 8;
constexpr int kKeyWindowLeft = 10;
constexpr int kKeyWindowLastRow = 7;
constexpr int kKeyWindowLastColumn = 60;

// The line of a record: up to its NUL, never more than 60 characters.
void record_line(const uint8_t* record, char* slot) {
  // Room for 60 characters and the NUL, which the loop's limit guarantees even when the record has
  // no NUL. The slot is then padded with blanks to 60 characters, so it must hold kHelpLineWidth
  // bytes.
  char line[kHelpLineWidth];
  int n = 0;
  while (n < kHelpLineChars && record[kHelpLine + n] != 0) {
    line[n] = static_cast<char>(record[kHelpLine + n]);
    ++n;
  }
  line[n] = 0;
  format_text(slot, "%-60.60s", line);
}

Status report(int handle, int code, const char* name) {
  (void)file_close(handle);  // only read
  return Status{show_message(kPlaceHelp, code, name)};
}

}  // namespace

// Numbers are narrowed to their key fields: one byte each for program, section and line, two for
// the data number. Byte 3 is set to 0 because the search compares all seven bytes.
void make_help_key(uint8_t* key, int program, int section, char kind, int data_number, int line) {
  key[kHelpKeyProgram] = static_cast<uint8_t>(program);
  key[kHelpKeySection] = static_cast<uint8_t>(section);
  key[kHelpKeyKind] = static_cast<uint8_t>(kind);
  key[3] = 0;
  put_be16(key + kHelpKeyDataNumber, static_cast<uint16_t>(data_number));
  key[kHelpKeyLine] = static_cast<uint8_t>(line);
}

HelpRecord make_help_record(int program, int section, char kind, int data_number, int line,
                            int line_count, std::string_view text) {
  // Starting from zeros keeps a text of the full 60 characters NUL-terminated.
  HelpRecord r{};
  make_help_key(r.bytes, program, section, kind, data_number, line);
  r.bytes[kHelpLineCount] = static_cast<uint8_t>(line_count);
  size_t n = std::min(text.size(), static_cast<size_t>(kHelpLineChars));
  std::memcpy(r.bytes + kHelpLine, text.data(), n);
  return r;
}

std::string help_file_name(int program, int section, char kind, int data_number) {
  // The product menu has zeros in its key as well, so its kind must be tested to send it to the
  // product's file.
  if (program == 0 && section == 0 && data_number == 0 && kind != kHelpProductMenu)
    return kUtilityHelpFile;
  return std::string(run_context.prefix) + "HELP.DAT";
}

Status show_help(int program, int section, char kind, int data_number) {
  if (env_value(kShowKeysVariable) != nullptr)
    return show_help_key(program, section, kind, data_number);
  std::string bare = help_file_name(program, section, kind, data_number);
  // The directory value is the user's and may be of any length.
  std::string name = std::string(files_dir()) + bare;
  int handle = -1;
  Status status = file_open(name.data(), kModeShared, &handle);
  if (status != 0) return report(handle, status, bare.c_str());
  uint8_t header[kFileHeaderSize];
  status = file_read(header, 0, kFileHeaderSize, handle);
  if (status != 0) return report(handle, status, bare.c_str());
  int32_t n = get_be32s(header + kHeaderLastRecord);
  uint8_t key[kHelpKeySize];
  make_help_key(key, program, section, kind, data_number);
  uint8_t record[kHelpRecordSize];
  // A key without text is not reported (message 0); a read error is.
  const FoundRecord found = n > 0 ? search_records(1, n, key, kHelpKeySize, record, kHelpRecordSize,
                                                   0, handle, kPlaceHelp, 0)
                                  : FoundRecord{0, kErrKeyNotFound};
  if (!found.found()) {
    (void)file_close(handle);  // only read
    return found.status == kErrKeyNotFound ? kNoHelpText : found.status;
  }
  int count = record[kHelpLineCount];
  // A first record with a count of 0 still shows its own line.
  if (count < 1) count = 1;
  int size = count * kHelpLineWidth;
  char* lines = reinterpret_cast<char*>(arena_alloc(size));
  if (lines == nullptr) return report(handle, kMsgOutOfMemory, bare.c_str());
  record_line(record, lines);
  int shown = 1;
  while (shown < count) {
    // A failed read ends the text early, and the lines gathered so far are still shown.
    if (file_read(record, found.record + shown, kHelpRecordSize, handle) != 0) break;
    // A text never runs into the next key's records.
    if (std::memcmp(record, key, kHelpKeyLine) != 0) break;
    record_line(record, lines + shown * kHelpLineWidth);
    ++shown;
  }
  // The text for the all-zero 'X' key is passed with its line count negated, so the sign tells
  // message_window which case it has.
  bool standard_keys = program == 0 && section == 0 && kind == kHelpMenu && data_number == 0;
  message_window(standard_keys ? -shown : shown, ATTR_POPUP, lines);
  arena_free(lines);
  (void)file_close(handle);  // only read
  return kOk;
}

// A window that cannot be opened is not reported: the result is kOk either way.
Status show_help_key(int program, int section, char kind, int data_number) {
  if (open_window(kKeyWindowTop, kKeyWindowLeft, kKeyWindowLastRow, kKeyWindowLastColumn,
                  ATTR_POPUP) != 0)
    return kOk;
  put_text(1, 1, ATTR_POPUP, "Help for application:%s:", run_context.prefix);
  put_text(2, 1, ATTR_POPUP, "         Program:%d:", program);
  put_text(3, 1, ATTR_POPUP, "         Section:%d:", section);
  put_text(4, 1, ATTR_POPUP, "   Data or Value:%c:", kind);
  put_text(5, 1, ATTR_POPUP, "     Data Number:%d:", data_number);
  put_text(6, 1, ATTR_POPUP, "<ESC>=Quit");
  char text[kEditBufferSize] = {};
  // With length 0 edit_line returns each key at once without editing, so this loop just waits for
  // ESC.
  while (edit_line(kKeyWindowLastRow, 1, ATTR_POPUP, 0, text) != KEY_ESCAPE) {
  }
  close_window();
  return kOk;
}

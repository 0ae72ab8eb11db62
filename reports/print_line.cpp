#include "reports/print_line.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dialogs/exit_choices.h"
#include "dialogs/message.h"
#include "reports/layout_lines.h"
#include "reports/layout_record.h"
#include "reports/report_buffer.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "screen/console.h"
#include "screen/field_display.h"
#include "screen/screen_format.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "text/work_text.h"

namespace {

constexpr int kPlacePrintLine = 67;
constexpr Status kMsgNoLineHeader{52};
constexpr int kFieldFileLetterByte = 15;

void blank_line_buffer() {
  ReportOutput& r = report_output;
  std::memset(r.line_buffer, ' ', static_cast<size_t>(r.line_width));
  r.line_buffer[r.line_width] = '\0';
}

// A layout's field is handed to the field formatter as a screen field's
// entry: the bytes both read must lie in the same places.
static_assert(kLayFieldSource == kFieldSource && kLayFieldWidth == kFieldWidth &&
              kLayFieldType == kFieldType && kLayFieldFormat == kFieldFormat &&
              kLayFieldRounding == kFieldRounding && kLayFieldEdit == kFieldStyle);

// The layout's field in the form the field formatter reads: any source but
// 'V' is a data field, which names its file by number in the running
// product (the letter byte), not by name.
FormatEntry formatter_entry(const uint8_t* record) {
  FormatEntry e;
  std::memcpy(e.bytes, record, kFormatEntrySize);
  if (e.bytes[kFieldSource] != kSourceValue) {
    e.bytes[kFieldSource] = kSourceData;
    e.bytes[kFieldFileLetterByte] = record[kLayFieldFile];
    std::memset(e.bytes + kFieldFileName, ' ', kFieldFileNameWidth);
  }
  return e;
}

void render_field(const uint8_t* record, int at, int room, int mode) {
  if (mode == kPrintNoFields) return;
  ReportOutput& r = report_output;
  int width = record[kLayFieldWidth];
  if (width > room) width = room;
  if (mode == kPrintPattern) {
    std::memset(r.line_buffer + at, 'X', static_cast<size_t>(width));
    return;
  }
  FormatEntry e = formatter_entry(record);
  if (display_field(&e, -(mode + 3), 0, kModeReport) != 0) return;
  int length = static_cast<int>(std::strlen(work_text));
  if (width > length) width = length;
  std::memcpy(r.line_buffer + at, work_text, static_cast<size_t>(width));
}

// One item at label offset `offset`; items that start beyond the line
// width are not printed.
void render_item(const uint8_t* record, int offset, int mode) {
  ReportOutput& r = report_output;
  const int column = record[kMemLayColumn];
  if (column < 1 || offset + column > r.line_width) return;
  const int at = offset + column - 1;
  const int room = r.line_width - offset - column + 1;
  switch (record[kMemLayType]) {
    case kItemText: {
      int n = 0;
      while (n < kLayTextChars && n < room && record[kLayText + n] != 0) ++n;
      std::memcpy(r.line_buffer + at, record + kLayText, static_cast<size_t>(n));
      break;
    }
    case kItemRule: {
      // A rule of a label stays within that label, as its texts do.
      int last = offset + record[kLayRuleLast];
      if (last > r.line_width) last = r.line_width;
      for (int p = at; p < last; ++p) r.line_buffer[p] = static_cast<char>(record[kLayRuleChar]);
      break;
    }
    case kItemField:
      render_field(record, at, room, mode);
      break;
    default:
      break;
  }
}

bool is_item(const uint8_t* rec) {
  return rec[kMemLayType] != kItemHeader && rec[kMemLayType] != kItemRepeat;
}

// Sub-line `sub_line` of one label of a repeated line, at the place of the
// label being collected; the line is output when the last label is in.
// The records are walked once: the repeat record comes before the items.
void print_label(LineRecords* cursor, int sub_line, int mode, bool key_check) {
  ReportOutput& r = report_output;
  if (r.across_index == 0) blank_line_buffer();
  int across = 1;
  int offset = 0;
  const uint8_t* rec = nullptr;
  while (next_line_record(cursor, &rec)) {
    if (rec[kMemLayType] == kItemRepeat && rec[kMemLaySubLine] == 0 && rec[kLayRepeatCount] > 0) {
      across = rec[kLayRepeatCount];
      const int index = r.across_index < across ? r.across_index : across - 1;
      offset = kLayRepeatOffsets + index < kLayoutRecordSize ? rec[kLayRepeatOffsets + index] : 0;
    } else if (is_item(rec) && rec[kMemLaySubLine] == sub_line) {
      render_item(rec, offset, mode);
    }
  }
  if (++r.across_index >= across) {
    r.across_index = 0;
    output_line(key_check);
  }
}

// Every physical line 1 to `lines` of a normal line, in one walk over its
// records (sorted by sub-line): each physical line is output once the
// items of the next one come. A line without items prints nothing.
void print_physical_lines(LineRecords* cursor, int lines, int mode, bool key_check) {
  int current = 1;
  bool items = false;
  const uint8_t* rec = nullptr;
  while (next_line_record(cursor, &rec)) {
    if (!is_item(rec)) continue;
    if (!items) blank_line_buffer();
    items = true;
    const int sub = rec[kMemLaySubLine];
    if (sub < current || sub > lines) continue;
    for (; current < sub; ++current) output_line(key_check);
    render_item(rec, 0, mode);
  }
  if (!items) return;
  for (; current <= lines; ++current) output_line(key_check);
}

void write_output(const char* bytes, int length) {
  ReportOutput& r = report_output;
  switch (r.destination) {
    case kDestAuxPort:
      for (int i = 0; i < length; ++i) put_char(static_cast<unsigned char>(bytes[i]));
      break;
    case kDestPrinter:
    case kDestPrinterMode:
      report_buffer_add(bytes, length);
      break;
    case kDestFile:
      // A line printed while the file is closed (at a pause) goes nowhere.
      if (r.output_handle != kOutputClosed) report_buffer_add(bytes, length);
      break;
    case kDestScreen:
      if (r.line_counter != 0 && r.line_counter % kScreenPauseLines == 0) {
        continue_prompt("");
        print_text("\r%40s\r", "");
      }
      print_text("%s", bytes);
      break;
    default:
      break;
  }
}

}  // namespace

void discard_pending_keys() {
  while (read_key(-1) != 0) read_key(0);
}

void continue_prompt(const char* lead) {
  for (;;) {
    print_text("%s%-79.79s", lead, kContinuePrompt);
    if (read_key(0) != KEY_CTRL_Z) break;
    exit_choices(false);
    lead = "\r";
  }
  discard_pending_keys();
}

void output_line(bool key_check) {
  ReportOutput& r = report_output;
  const char d = r.destination;
  char bytes[kMaxLineWidth + 3];
  int length = r.line_width;
  std::memcpy(bytes, r.line_buffer, static_cast<size_t>(length));
  if (d != kDestFile && d != kDestScreen) {
    bool blank = true;
    for (int i = 0; i < length && blank; ++i) blank = bytes[i] == ' ';
    if (blank) length = 0;
  }
  if (d != kDestScreen) bytes[length++] = '\r';
  if (!(d == kDestScreen && length == kScreenColumns && pc_display_ready())) bytes[length++] = '\n';
  bytes[length] = '\0';
  write_output(bytes, length);
  ++r.line_counter;
  blank_line_buffer();
  if (key_check && r.key_check) check_report_keys();
}

Status print_line(int line, int sub_line, int mode) {
  const bool key_check = line >= 0;
  if (line < 0) line = -line;
  if (mode == kPrintBlank) {
    blank_line_buffer();
    output_line(key_check);
    return kOk;
  }
  LineRecords cursor;
  const uint8_t* header = nullptr;
  if (!first_line_record(line, &cursor, &header) || header[kMemLayType] != kItemHeader ||
      header[kMemLaySubLine] != 0) {
    return report_condition(kPlacePrintLine, kMsgNoLineHeader, "");
  }
  const uint8_t kind = header[kLayLineKind];
  const int lines = header[kLayPhysicalLines];
  if (kind == kLineRepeated) {
    print_label(&cursor, sub_line, mode, key_check);
  } else {
    print_physical_lines(&cursor, lines, mode, key_check);
  }
  return kOk;
}

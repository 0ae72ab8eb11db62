/*
 * Draws the fixed frame of a program's screen or clears parts of it, as the mode given to
 * show_header asks. A positive mode blanks one format area; the others use reset_screen,
 * draw_header or both. draw_header takes its texts from run_context and station_record and writes
 * in layers, so later calls overwrite parts of earlier ones. Fetching the company name or the
 * header's product label also writes into run_context.
 */
#include "dialogs/screen_header.h"

#include <cstring>
#include <string>
#include <utility>

#include "dialogs/message.h"
#include "records/company.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "text/format.h"
#include "text/work_text.h"

namespace {

constexpr int kCompanyRow = 1;
constexpr int kHelpRuleRow = 21;
constexpr int kHelpLabelColumn = 5;
constexpr int kConsoleColumn = 58;
constexpr int kCentreColumn = 40;
constexpr int kHeaderGapWidth = 23;
constexpr int kProductLabelWidth = 30;
constexpr int kCompanyNameWidth = kHdrProductLabel - kHdrCompanyName;

bool prefix_is(const char* name) { return std::strcmp(run_context.prefix, name) == 0; }

bool utility_product() { return prefix_is("UTIL") || prefix_is("VNBT"); }

// The name is kept without its trailing blanks in the header itself.
const char* trimmed_company_name() {
  // The field's last byte is given up for the terminator, so strlen cannot run on into the product
  // label that follows.
  char* name = reinterpret_cast<char*>(run_context.company_header + kHdrCompanyName);
  name[kCompanyNameWidth - 1] = '\0';
  size_t length = std::strlen(name);
  size_t kept = trim_text(name).size();
  std::memset(name + kept, 0, length - kept);
  return name;
}

void blank_area(int section) {
  const FormatEntry* area = find_format_entry(section, kKindArea);
  if (area == nullptr) return;
  int top = entry_row(*area);
  int bottom = entry_byte(*area, kAreaBottomRow);
  int left = entry_column(*area);
  int right = entry_byte(*area, kAreaRightColumn);
  // The corners may be given right to left; unswapped, the repeat count could drop to zero or
  // below. Rows are not swapped, so a top greater than bottom blanks nothing.
  if (left > right) std::swap(left, right);
  for (int row = top; row <= bottom; ++row) {
    put_text(row, left, ATTR_NORMAL, "%*r", right - left + 1, ' ');
  }
}

void draw_header() {
  set_attributes(ATTR_HEADER);
  int line = station_record.bytes[kStationHorizontal];
  put_text(kCompanyRow, 0, ATTR_HEADER, "%*r", kScreenColumns, line);
  put_text(kHelpRuleRow, 0, ATTR_HEADER, "%*r", kScreenColumns, line);
  put_text(kHelpRuleRow, kHelpLabelColumn, ATTR_HEADER, "F1=Help");

  char gap[kHeaderGapWidth + 1];
  std::memset(gap, ' ', kHeaderGapWidth);
  gap[kHeaderGapWidth] = '\0';
  std::string date = station_text(station_record, kStationDate, kStationDateWidth);
  put_text(0, 0, ATTR_HEADER, "%-25.25s  %s     Ver.%4.4s%02.2d:%5.5s %8.8s", product_label(), gap,
           run_context.prefix, static_cast<int>(run_context.program_number), run_context.version,
           date.c_str());
  int title_length = static_cast<int>(std::strlen(run_context.title));
  // Written over the blank gap of the row just drawn. A title of 20 characters starts at column 40
  // - 10 = 30.
  put_text(0, kCentreColumn - title_length / 2, ATTR_TITLE, "%s", run_context.title);

  // Called before the test, so the name is trimmed even when no company is shown.
  const char* name = trimmed_company_name();
  std::string company = run_context.company;
  if (company.find_first_not_of(' ') != std::string::npos && company != "00") {
    int n = format_text(work_text, " %2s-%s ", run_context.company, name);
    // Uncut, a text wider than the screen could get a start column below 0.
    if (n > kScreenColumns) {
      work_text[kScreenColumns] = '\0';
      n = kScreenColumns;
    }
    put_text(kCompanyRow, kCentreColumn - n / 2, ATTR_HEADER, "%s", work_text);
  }
  if (utility_product()) {
    put_text(kCompanyRow, kConsoleColumn, ATTR_HEADER, "Console:%02d", file_console_number());
  }
}

}  // namespace

const char* product_label() {
  if (prefix_is("UTIL")) return "Varnetica+ Premier";
  if (prefix_is("VNBT")) return "Varnetica+ Basic";
  // The result points into run_context itself, so it changes with the header.
  char* label = reinterpret_cast<char*>(run_context.company_header + kHdrProductLabel);
  label[kProductLabelWidth - 1] = '\0';
  return label;
}

void show_header(int mode) {
  if (mode > 0) {
    blank_area(mode);
    return;
  }
  if (mode == kHeaderClearAndDraw || mode == kHeaderClearOnly) reset_screen();
  if (mode == kHeaderClearAndDraw || mode == kHeaderRedraw) {
    draw_header();
    show_screen_notice();
  }
}

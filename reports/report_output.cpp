#include "reports/report_output.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/message.h"
#include "reports/layout_file.h"
#include "screen/screen_format.h"

ReportOutput report_output;
bool force_low_memory_layouts = false;

void reset_report_output() {
  report_output = ReportOutput{};
  ReportOutput& r = report_output;
  r.layout_handle = -1;
  r.output_handle = kOutputClosed;
  r.printer_number = kNoPrinter;
  r.key_check = true;
  report_reference_finder = nullptr;
  // Leaving a program closed every file: a handle kept from before would
  // now be another file's.
  layout_list_handle = -1;
  // A program left in the middle of a report to the screen (the exit
  // choices at its pause) must not leave the next one's messages as text.
  messages_as_text = false;
  const char* forced = std::getenv("VN_LOW_MEMORY_LAYOUTS");
  if (forced != nullptr && std::strcmp(forced, "1") == 0) force_low_memory_layouts = true;
}

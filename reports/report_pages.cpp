#include "reports/report_pages.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "dialogs/exit_choices.h"
#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "records/catalogue.h"
#include "reports/destination.h"
#include "reports/print_line.h"
#include "reports/report_buffer.h"
#include "reports/report_output.h"
#include "screen/console.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/output_ops.h"
#include "services/printer_ops.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "shell/leave_program.h"
#include "text/format.h"

namespace {

constexpr int kPlaceOutput = 78;
constexpr int kPlaceWrite = 66;
constexpr int kPlaceAlignment = 81;
constexpr int kHelpAlignment = 81;
constexpr int kAlignmentPromptColumn = 55;
constexpr int kAlignmentAnswerColumn = 73;
constexpr int kAlignmentPromptWidth = 25;
constexpr int kAnswerFlags = kEditFlagUpper | ATTR_TITLE;
constexpr auto kPrinterRetryPause = std::chrono::milliseconds(50);
constexpr int kDirectorySize = 52;
constexpr char kUtilityPrefix[] = "UTIL";
constexpr int kKeyEscape = 27;
constexpr int kKeyCtrlC = 3;
// A printer command that keeps the station waiting this long is named on
// the message line; one that takes nothing for the wait's limit is given up.
constexpr long kPrinterWaitNoticeMs = 1000;
constexpr long kDefaultPrinterWaitMs = 60000;
constexpr char kPrinterWaitVariable[] = "VN_PRINTER_WAIT";
constexpr char kPrinterWaitNotice[] = "Waiting for the printer - S stops the report";
// The last line of a report that was stopped, so that what was printed is
// never taken for the whole report.
constexpr char kStoppedLine[] = "*** REPORT STOPPED - NOT COMPLETE ***";
constexpr int kNoticeSize = 4200;

// Set while the printer's wait hook runs the pause: an Abort Print then
// gives the printer up instead of sending it more.
bool in_printer_wait = false;
bool printer_wait_shown = false;
bool ending_on_failure = false;

// A station sequence sent as it stands: it may hold any control byte.
void send_station_sequence(int offset) {
  std::string seq = station_text(station_record, offset, kStationSequenceWidth);
  for (unsigned char c : seq) put_char(c);
}

std::string notice_text(const char* format, const std::string& name) {
  char text[kNoticeSize];
  std::snprintf(text, sizeof text, format, name.c_str());
  return text;
}

// What the report wrote: the file it went to, or the PDF printer's file.
std::string written_file() {
  const ReportOutput& r = report_output;
  if (r.destination == kDestFile) return r.output_path;
  if (r.destination == kDestPrinter || r.destination == kDestPrinterMode) return print_last_file();
  return {};
}

void close_output_file() {
  ReportOutput& r = report_output;
  if (r.output_handle == kOutputClosed) return;
  report_buffer_flush();
  int status = output_close(r.output_handle);
  r.output_handle = kOutputClosed;
  if (status != kFopOk) report_output_failed();
}

// The "none chosen" value 99 is turned into device 0 for opening the printer.
int device_number() {
  int n = report_output.printer_number;
  return n == kNoPrinter ? 0 : n;
}

// The printer as a message names it: "LPT3 (queue office)".
std::string printer_name() {
  std::string name = print_device.device_name;
  std::string what = printer_description(device_number());
  return name.empty() ? what : name + " (" + what + ")";
}

// A printer that did not take the job (a queue that refused it) says so
// only when it is closed; a printer command says why in its own words.
// Returns whether the printer took it.
bool close_printer_device() {
  report_buffer_flush();
  int status = file_close_printer();
  report_output.printer_open = false;
  if (status == kFopOk) return true;
  const std::string& reason = print_failure_reason();
  if (!reason.empty()) {
    show_message_with_reason(kPlaceWrite, kMsgPrinterRefused, reason.c_str());
  } else if (print_last_error() == ETIMEDOUT) {
    // A command that took the job and never ended; the window waits.
    const std::string text = printer_name() + ": " + output_error_text(ETIMEDOUT);
    report_condition(kPlaceWrite, kMsgPrinterFailed, text.c_str());
    return false;
  } else {
    report_condition(kPlaceWrite, status, "");
  }
  // The report's program draws its screen anew once the report is closed,
  // which would take the message away before anyone saw it.
  if (!messages_as_text) wait_for_return();
  return false;
}

// The console's scratch work file of the report programs: a report left at
// the pause must not leave it behind.
void delete_scratch_file() {
  // Programs whose prefix starts with UTIL are left out; nothing is deleted for them.
  if (std::strncmp(run_context.prefix, kUtilityPrefix, 4) == 0) return;
  char directory[kDirectorySize] = "";
  // Without a work directory the name is built with no directory in front.
  if (work_directory(run_context.prefix, run_context.company, directory) != 0) directory[0] = '\0';
  char name[kPathNameSize];
  format_text(name, "%s%4s%02dWK.DAT", directory, run_context.prefix, console_number());
  // Most reports have none: a name not found is the usual answer.
  [[maybe_unused]] int status = file_delete(name);
}

// Starts the same program again, or goes to the module menu.
[[noreturn]] void leave_report(bool module_menu) {
  report_output.across_index = 0;
  delete_scratch_file();
  if (module_menu) go_to_program("P00");
  char again[kPrefixSize + 4];
  format_text(again, "P%4s%02d", run_context.prefix, static_cast<int>(run_context.program_number));
  go_to_program(again);
}

// The last line of a stopped report, on the destination it went to (the
// file, closed at the pause, is opened again for it).
void print_stopped_line() {
  ReportOutput& r = report_output;
  if (r.destination == kDestFile || r.destination == kDestAuxPort) {
    if (start_output() != 0) return;
  }
  const std::string line = std::string(kStoppedLine) + "\r\n";
  if (r.destination == kDestAuxPort) {
    for (unsigned char c : line) put_char(c);
    ++r.line_counter;
    send_station_sequence(kStationAuxOff);
    return;
  }
  report_buffer_add(line.data(), static_cast<int>(line.size()));
  ++r.line_counter;
  if (r.destination == kDestFile) {
    // The stopped line stays the file's last: no blank lines after it.
    close_output_file();
  }
}

[[noreturn]] void abort_report(bool module_menu) {
  ReportOutput& r = report_output;
  const char d = r.destination;
  std::string notice;
  if (in_printer_wait) {
    // The printer takes nothing: it is given up, not sent more.
    in_printer_wait = false;
    report_buffer_drop();
    abandon_print_jobs();
    // Given up, it has nothing more to say.
    (void)file_close_printer();
    r.printer_open = false;
    r.line_counter = 0;
    notice =
        notice_text("Report stopped - printer %s given up; it may hold part of it", printer_name());
  } else if (d == kDestFile) {
    print_stopped_line();
    notice = notice_text("Report stopped - %s ends with a line saying so", r.output_path);
  } else if (d == kDestPrinter || d == kDestPrinterMode || d == kDestAuxPort) {
    print_stopped_line();
    notice = "Report stopped - the printer got a last line saying so";
  }
  end_prompt();
  close_output();
  if (!notice.empty()) set_screen_notice(notice.c_str());
  leave_report(module_menu);
}

void pause_report() {
  ReportOutput& r = report_output;
  if (r.destination == kDestFile) close_output_file();
  if (r.destination == kDestAuxPort) end_prompt();
  const int fill = station_byte(station_record, kStationFillChar);
  for (;;) {
    print_text("\rSelect- Continue,Abort Print,Module Menu:%c\b", fill);
    const int key = read_key(1);
    if (key == 'A' || key == 'a') abort_report(false);
    if (key == 'M' || key == 'm') abort_report(true);
    if (key == 'C' || key == 'c') {
      print_text("\r%43r\r", ' ');
      // A file or port that fails to start again is shown; the report goes on as it can.
      if (r.destination == kDestFile || r.destination == kDestAuxPort) (void)start_output();
      return;
    }
    print_text("\r%50s\rInvalid Entry - Try Again.\n", "");
  }
}

long printer_wait_limit_ms() {
  static long limit = -1;
  if (limit < 0) {
    limit = kDefaultPrinterWaitMs;
    const char* set = std::getenv(kPrinterWaitVariable);
    if (set != nullptr && *set != '\0') {
      char* end = nullptr;
      long seconds = std::strtol(set, &end, 10);
      if (*end == '\0' && seconds > 0 && seconds < 86400) limit = seconds * 1000;
    }
  }
  return limit;
}

// Asked while a printer command keeps the station waiting: the keys of the
// report still answer (S, and Ctrl-C or Esc, pause it), and the wait is
// given up at its limit.
bool wait_for_printer(long waited_ms) {
  if (waited_ms >= kPrinterWaitNoticeMs && !printer_wait_shown && !messages_as_text) {
    put_text(clear_line(kMessageRow), 0, ATTR_MESSAGE, "%s", kPrinterWaitNotice);
    printer_wait_shown = true;
  }
  while (read_key(-1) != 0) {
    const int key = read_key(0);
    if (key == 's' || key == 'S' || key == kKeyCtrlC || key == kKeyEscape) {
      in_printer_wait = true;
      pause_report();
      in_printer_wait = false;
    }
  }
  return waited_ms < printer_wait_limit_ms();
}

void end_printer_wait_notice() {
  if (!printer_wait_shown) return;
  printer_wait_shown = false;
  if (!messages_as_text) clear_line(kMessageRow);
}

// Waits for the printer that another station holds, telling why.
int reopen_printer() {
  // Only kFopNotAttached is retried; success or any other failure ends the wait and goes to the
  // caller.
  for (;;) {
    int status = file_open_printer(device_number());
    if (status != kFopNotAttached) {
      if (status == kFopOk) report_output.printer_open = true;
      return status;
    }
    report_condition(kPlaceAlignment, status, "");
    flush_console();
    std::this_thread::sleep_for(kPrinterRetryPause);
  }
}

void print_test_pattern(int line, int across, int sub_lines) {
  if (across <= 0) {
    // A line the layout lacks is shown; the test goes on.
    (void)print_line(line, 1, kPrintPattern);
    return;
  }
  for (int i = 1; i <= sub_lines; ++i) {
    for (int j = 0; j < across; ++j) (void)print_line(line, i, kPrintPattern);
  }
}

}  // namespace

Status start_output() {
  ReportOutput& r = report_output;
  r.key_check = true;
  r.bang_count = 0;
  r.output_started = true;
  set_printer_wait(wait_for_printer);
  switch (r.destination) {
    case kDestAuxPort:
      send_station_sequence(kStationAuxOn);
      break;
    // A printer that sets its own pages (a PDF printer) takes the layout's
    // page length and compressed print from here; mode 0 is compressed.
    case kDestPrinter:
      printer_page_setup(r.page_length, false);
      break;
    case kDestPrinterMode:
      printer_page_setup(r.page_length, r.mode == 0);
      return printer_strings(kSendStartString, r.mode);
    case kDestFile: {
      if (r.output_handle != kOutputClosed) break;
      int handle = -1;
      std::string path;
      Status status = output_open(r.output_name, OutputOpen::kAppend, &handle, &path);
      if (status == kOutputRefused) {
        return show_message(kPlaceOutput, kMsgNotForReports, r.output_name);
      }
      if (status != kFopOk) return report_condition(kPlaceOutput, status, r.output_name);
      r.output_handle = handle;
      std::snprintf(r.output_path, sizeof r.output_path, "%s", path.c_str());
      break;
    }
    case kDestScreen: {
      std::string clear = station_text(station_record, kStationReportClear, kStationSequenceWidth);
      if (pc_display_ready() || clear.empty()) {
        reset_screen();
      } else {
        send_station_sequence(kStationReportClear);
      }
      move_cursor(kMessageRow, 0);
      messages_as_text = true;
      break;
    }
    default:
      break;
  }
  return kOk;
}

void page_eject() {
  ReportOutput& r = report_output;
  if (r.destination == kDestScreen) {
    continue_prompt("\n\n");
    print_text("\r");
  } else {
    while (r.line_counter < r.page_length) output_line(false);
  }
  r.line_counter = 0;
}

void end_prompt() {
  ReportOutput& r = report_output;
  // What is printed so far reaches the printer before anything is asked.
  if (r.destination == kDestPrinter || r.destination == kDestPrinterMode) report_buffer_flush();
  switch (r.destination) {
    case kDestAuxPort:
      send_station_sequence(kStationAuxOff);
      break;
    case kDestFile:
      if (r.output_handle == kOutputClosed) break;
      if (r.line_counter != 0) page_eject();
      close_output_file();
      break;
    case kDestScreen:
      if (r.line_counter != 0) {
        print_text("\n\nPlease Enter RTN To Continue:");
        while (read_key(0) == KEY_CTRL_Z) exit_choices(false);
        clear_line(kMessageRow);
      }
      messages_as_text = false;
      discard_pending_keys();
      break;
    default:
      break;
  }
}

void close_output() {
  ReportOutput& r = report_output;
  std::string notice;
  switch (r.destination) {
    case kDestAuxPort:
      if (r.line_counter != 0) {
        send_station_sequence(kStationAuxOn);
        page_eject();
        send_station_sequence(kStationAuxOff);
      }
      break;
    case kDestPrinter:
    case kDestPrinterMode:
      if (r.line_counter != 0) page_eject();
      // The end string that cannot be sent is shown; the printer is closed all the same.
      if (r.destination == kDestPrinterMode) (void)printer_strings(kSendEndString, r.mode);
      if (close_printer_device() && r.output_started && !written_file().empty()) {
        notice = notice_text("Report written to %s", written_file());
      }
      break;
    case kDestFile:
      close_output_file();
      if (r.output_started && r.output_path[0] != '\0') {
        notice = notice_text("Report written to %s", r.output_path);
      }
      break;
    case kDestScreen:
      messages_as_text = false;
      show_header(kHeaderClearAndDraw);
      break;
    default:
      break;
  }
  r.destination = 0;
  r.output_name[0] = '\0';
  r.output_path[0] = '\0';
  r.output_started = false;
  r.line_counter = 0;
  r.across_index = 0;
  r.output_handle = kOutputClosed;
  end_printer_wait_notice();
  if (!notice.empty()) set_screen_notice(notice.c_str());
}

[[noreturn]] void report_output_failed() {
  ReportOutput& r = report_output;
  // A failure met while this one is handled (the close of what failed)
  // adds nothing.
  if (ending_on_failure) leave_report(false);
  ending_on_failure = true;
  in_printer_wait = false;
  report_buffer_drop();
  std::string text;
  std::string said;
  int message = kMsgReportFileFailed;
  if (r.destination == kDestFile) {
    const int error = output_last_error();
    if (r.output_handle != kOutputClosed) {
      [[maybe_unused]] int closed = output_close(r.output_handle);
      r.output_handle = kOutputClosed;
    }
    // Half a report must not pass for the report.
    // The message says the report failed, removed or not.
    (void)output_remove(r.output_name);
    text = std::string(output_error_text(error)) + ": " +
           (r.output_path[0] != '\0' ? r.output_path : r.output_name);
  } else {
    message = kMsgPrinterFailed;
    said = print_failure_reason();
    text = printer_name() + ": " + output_error_text(print_last_error());
    abandon_print_jobs();
    (void)file_close_printer();  // given up: nothing more to say
    r.printer_open = false;
  }
  end_printer_wait_notice();
  if (!said.empty()) {
    // The printer's command said why (a print queue that refuses jobs).
    show_message_with_reason(kPlaceWrite, kMsgPrinterRefused, said.c_str());
    wait_for_return();
  } else {
    report_condition(kPlaceWrite, message, text.c_str());
    if (messages_as_text) wait_for_return();
  }
  r.destination = 0;
  r.output_name[0] = '\0';
  r.output_path[0] = '\0';
  r.line_counter = 0;
  ending_on_failure = false;
  leave_report(false);
}

void check_report_keys() {
  ReportOutput& r = report_output;
  if (read_key(-1) == 0) return;
  // The look with read_key(-1) leaves the key in place, so this takes that same key without
  // waiting.
  const int key = read_key(0);
  if (key == '!') {
    // The second "!" in a row clears key_check, after which output_line no longer calls here;
    // another key in between starts the count again.
    if (++r.bang_count >= 2) r.key_check = false;
    return;
  }
  r.bang_count = 0;
  r.key_check = true;
  if (key == 's' || key == 'S') pause_report();
}

int alignment_test(int line, int across, int sub_lines) {
  ReportOutput& r = report_output;
  if (r.destination == kDestScreen || r.destination == kDestFile) return 0;
  int count = 0;
  for (;;) {
    end_prompt();
    put_text(kPromptRow, kAlignmentPromptColumn, ATTR_TITLE, "Alignment Correct   (Y/N)");
    char answer[2] = "N";
    const int result = edit_line(kPromptRow, kAlignmentAnswerColumn, kAnswerFlags, 1, answer);
    if (result == KEY_F1) {
      // A help the file lacks is shown, or there is none.
      (void)show_help(0, kHelpAlignment, kHelpMenu, 0);
      continue;
    }
    put_text(kPromptRow, kAlignmentPromptColumn, ATTR_NORMAL, "%*r", kAlignmentPromptWidth, ' ');
    if (result == kBackedOut) {
      close_printer_device();
      return kBackedOut;
    }
    if (answer[0] == 'Y') {
      // A file or port that fails to start again is shown; the report goes on as it can.
      (void)start_output();
      return count;
    }
    if (answer[0] != 'N') {
      report_condition(kPlaceAlignment, kMsgInvalidEntry, "");
      continue;
    }
    // A file or port that fails to start again is shown; the report goes on as it can.
    (void)start_output();
    print_test_pattern(line, across, sub_lines);
    ++count;
    // The next print starts on the next form, as the real one will.
    if (r.line_counter != 0) page_eject();
    if (r.destination == kDestAuxPort) continue;
    close_printer_device();
    int status = reopen_printer();
    if (status != kFopOk) {
      report_condition(kPlaceAlignment, status, "");
      return kBackedOut;
    }
  }
}

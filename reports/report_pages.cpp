/*
 * Carries a report from the opening of its destination to its close, with every step chosen by the
 * destination letter in the shared report_output. start_output readies the destination,
 * print_line.cpp then writes the lines and raises line_counter, and a counter other than 0 means
 * that a page has been started. end_prompt has to come before close_output, because close_output
 * forgets the destination and does not eject a file's last page. After an output line, output_line
 * may call check_report_keys, which can pause the report and leave the program without returning
 * to the printing code.
 */
#include "reports/report_pages.h"

#include <chrono>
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
#include "reports/report_output.h"
#include "screen/console.h"
#include "services/failure_report.h"
#include "services/file_op.h"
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

// A station sequence sent as it stands: it may hold any control byte.
void send_station_sequence(int offset) {
  std::string seq = station_text(station_record, offset, kStationSequenceWidth);
  for (unsigned char c : seq) put_char(c);
}

// Does nothing when the file is already closed, so end_prompt and close_output can both call it
// for one report. The handle is marked closed before a failure is reported, so a failed close is
// not tried again.
void close_output_file() {
  ReportOutput& r = report_output;
  if (r.output_handle == kOutputClosed) return;
  int status = file_close(r.output_handle);
  r.output_handle = kOutputClosed;
  if (status != kFopOk) report_condition(kPlaceWrite, status, r.output_name);
}

// A printer that did not take the job (a queue that refused it) says so
// only when it is closed.
void close_printer_device() {
  int status = file_close_printer();
  report_output.printer_open = false;
  if (status == kFopOk) return;
  report_condition(kPlaceWrite, status, "");
  // The report's program draws its screen anew once the report is closed,
  // which would take the message away before anyone saw it.
  if (!messages_as_text) wait_for_return();
}

// The "none chosen" value 99 is turned into device 0 for opening the printer.
int device_number() {
  int n = report_output.printer_number;
  return n == kNoPrinter ? 0 : n;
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

// end_prompt and close_output both act on the destination letter, so they run before go_to_program
// leaves. After a pause the output file is already closed, so end_prompt does not fill up its
// page.
[[noreturn]] void abort_report(bool module_menu) {
  end_prompt();
  close_output();
  report_output.across_index = 0;
  delete_scratch_file();
  if (module_menu) go_to_program("P00");
  char again[kPrefixSize + 4];
  format_text(again, "P%4s%02d", run_context.prefix, static_cast<int>(run_context.program_number));
  go_to_program(again);
}

void pause_report() {
  ReportOutput& r = report_output;
  // Closes the file directly rather than through end_prompt, which would eject the page.
  // line_counter is kept, and start_output reopens the file for appending, so the report goes on
  // where it stopped.
  if (r.destination == kDestFile) close_output_file();
  if (r.destination == kDestAuxPort) end_prompt();
  const int fill = station_byte(station_record, kStationFillChar);
  for (;;) {
    // The backspace puts the cursor back on the fill character, so the key echoed by read_key(1)
    // takes its place.
    print_text("\rSelect- Continue,Abort Print,Module Menu:%c\b", fill);
    const int key = read_key(1);
    if (key == 'A' || key == 'a') abort_report(false);
    if (key == 'M' || key == 'm') abort_report(true);
    if (key == 'C' || key == 'c') {
      print_text("\r%43r\r", ' ');
      // Only what the pause shut is started again. For the screen start_output would clear what is
      // shown, and for a mode printer it would send the start string a second time.
      if (r.destination == kDestFile || r.destination == kDestAuxPort) start_output();
      return;
    }
    print_text("\r%50s\rInvalid Entry - Try Again.\n", "");
  }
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

// For labels the inner loop must run across the line first, because print_line outputs a physical
// line only when its last label is in. With across 3 and sub_lines 4 there are 12 calls and 4
// physical lines, provided that across equals the layout's repeat count. An across of 0 or less
// means a normal line, which one call prints whole.
void print_test_pattern(int line, int across, int sub_lines) {
  if (across <= 0) {
    print_line(line, 1, kPrintPattern);
    return;
  }
  for (int i = 1; i <= sub_lines; ++i) {
    for (int j = 0; j < across; ++j) print_line(line, i, kPrintPattern);
  }
}

}  // namespace

int start_output() {
  ReportOutput& r = report_output;
  r.key_check = true;
  r.bang_count = 0;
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
      // A file that is still open is kept as it is.
      if (r.output_handle != kOutputClosed) break;
      char name[kOutputNameSize];
      std::memcpy(name, r.output_name, sizeof name);
      int handle = -1;
      int status = file_open(name, kModeExclusive | kModeAppend, &handle);
      if (status != kFopOk) return report_condition(kPlaceOutput, status, r.output_name);
      r.output_handle = handle;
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
  return 0;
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
  switch (r.destination) {
    case kDestAuxPort:
      send_station_sequence(kStationAuxOff);
      break;
    case kDestFile:
      if (r.output_handle == kOutputClosed) break;
      // The eject comes before the close, since write_output drops lines once the handle is
      // closed.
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
  switch (r.destination) {
    case kDestAuxPort:
      if (r.line_counter != 0) {
        // end_prompt has already switched the port off, so it is switched on again just for the
        // rest of the page.
        send_station_sequence(kStationAuxOn);
        page_eject();
        send_station_sequence(kStationAuxOff);
      }
      break;
    case kDestPrinter:
    case kDestPrinterMode:
      // The end string follows the eject, so the last page is still printed in the chosen mode,
      // and both must reach the device before it is closed.
      if (r.line_counter != 0) page_eject();
      if (r.destination == kDestPrinterMode) printer_strings(kSendEndString, r.mode);
      close_printer_device();
      break;
    case kDestFile:
      close_output_file();
      break;
    case kDestScreen:
      messages_as_text = false;
      show_header(kHeaderClearAndDraw);
      break;
    default:
      break;
  }
  // Cleared last, because page_eject and the lines it outputs still look at the destination.
  r.destination = 0;
  r.output_name[0] = '\0';
  r.line_counter = 0;
  r.across_index = 0;
  r.output_handle = kOutputClosed;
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

// Answers N, N, Y give 2. Each pass starts with end_prompt, which switches an aux port off before
// the question is shown.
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
      show_help(0, kHelpAlignment, kHelpMenu, 0);
      continue;
    }
    put_text(kPromptRow, kAlignmentPromptColumn, ATTR_NORMAL, "%*r", kAlignmentPromptWidth, ' ');
    if (result == kBackedOut) {
      close_printer_device();
      return kBackedOut;
    }
    if (answer[0] == 'Y') {
      // Readies the destination for the real report, as end_prompt switched the aux port off and a
      // test print closed and reopened the printer.
      start_output();
      return count;
    }
    if (answer[0] != 'N') {
      report_condition(kPlaceAlignment, kMsgInvalidEntry, "");
      continue;
    }
    start_output();
    print_test_pattern(line, across, sub_lines);
    ++count;
    // The next print starts on the next form, as the real one will.
    if (r.line_counter != 0) page_eject();
    // The aux port has no device to close; the end_prompt of the next pass switches it off.
    if (r.destination == kDestAuxPort) continue;
    close_printer_device();
    // Another station may have taken the printer since the close, so this can wait.
    int status = reopen_printer();
    if (status != kFopOk) {
      report_condition(kPlaceAlignment, status, "");
      return kBackedOut;
    }
  }
}

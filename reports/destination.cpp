#include "reports/destination.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "records/path_table.h"
#include "reports/printer_list.h"
#include "reports/report_buffer.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "screen/console.h"
#include "screen/station_config.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/output_ops.h"
#include "services/printer_ops.h"
#include "services/printer_record.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "text/format.h"

namespace {

constexpr int kPlaceDestination = 69;
constexpr int kPlacePrinterRecord = 78;
constexpr int kHelpDestination = 80;
constexpr int kHelpPrinterNumber = 78;
constexpr int kHelpFileName = 70;
constexpr int kHelpDeleteFile = 69;
constexpr int kHelpWait = 84;
constexpr int kChoiceColumn = 53;
constexpr int kPrinterColumn = 12;
constexpr int kWaitColumn = 20;
constexpr int kFileNameColumn = 10;
constexpr int kDeleteColumn = 29;
constexpr int kPrinterDigits = 2;
constexpr int kFileNameLength = 50;
constexpr int kOpenRetries = 32767;
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr int kAnswerFlags = kEditFlagUpper | ATTR_TITLE;
// A file name keeps its case, as typed.
constexpr int kFileNameFlags = ATTR_TITLE;
constexpr int kHighestPathIndex = 255;

enum class Step { kChoice, kDone, kBack };

// One answer on line 22 after `prompt`: F1 shows help `help` and asks
// again. Returns 0 with the answer, 45, or KEY_F6 when `lookup` offers it.
int ask(const char* prompt, int column, int length, const char* preset, int help, char* answer,
        int flags = kAnswerFlags, bool lookup = false) {
  for (;;) {
    put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "%s", prompt);
    std::strcpy(answer, preset);
    int r = edit_line(kPromptRow, column + (lookup ? kLookupColumnOffset : 0), flags,
                      preset[0] != '\0' ? length : -length, answer);
    if (r == KEY_F1) {
      // A help the file lacks is shown, or there is none.
      (void)show_help(0, help, kHelpMenu, 0);
      continue;
    }
    if (r == KEY_F6 && lookup) return KEY_F6;
    if (r == kBackedOut) return kBackedOut;
    if (r == 0 || r == kDownUnchanged) return 0;
  }
}

// The installation's folders, which no report is written into: the
// folders of the path table and the user, program and system file folders.
void guard_installation() {
  std::vector<std::string> folders = {user_dir(), programs_dir(), files_dir()};
  for (int index = 1; index <= kHighestPathIndex; ++index) {
    char directory[kPathRecordSize] = "";
    if (path_lookup(index, directory) != 0) break;
    if (directory[0] != '\0') folders.push_back(directory);
  }
  output_guard_set_folders(folders);
}

// A name refused for a report: the installation's own, or no file at all.
void refuse_name(const char* name) {
  const bool not_a_file = output_refusal() == OutputRefusal::kNotAFile;
  show_message(kPlaceDestination, not_a_file ? kMsgNotAFile : kMsgNotForReports, name);
}

// A station that can pass a report to a printer of its own: a terminal
// with the aux port's sequences. An emulated PC display has none.
bool station_has_aux_port() {
  return !pc_display_ready() &&
         !station_text(station_record, kStationAuxOn, kStationSequenceWidth).empty();
}

// The format must fit the printer: for kNoPrinter it takes just the suffix, otherwise a number and
// then the suffix.
void confirm_selected(const char* format, const char* suffix, int printer) {
  char text[kScreenColumns + 1];
  if (printer == kNoPrinter) {
    format_text(text, format, suffix);
  } else {
    format_text(text, format, printer, suffix);
  }
  put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "%s", text);
}

// A printer number typed: digits only, within 0 to printer_max.
bool parse_printer(const char* text, int* printer) {
  if (text[0] == '\0') return false;
  int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // Blanks are skipped wherever they stand, so "7 " gives 7 and two blanks give 0.
    if (*p == ' ') continue;
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
  }
  *printer = value;
  return value >= 0 && value <= printer_max;
}

// Opens the chosen printer; when another station holds it, asks whether to
// wait. Returns true when it is open, false to ask for the number again.
bool open_chosen_printer(int printer) {
  const int device = printer == kNoPrinter ? 0 : printer;
  int status = file_open_printer(device);
  if (status == kOutputRefused) {
    std::string text = std::string(print_device.device_name) + ": " + printer_description(device);
    // Shown; the caller asks for another name.
    (void)show_message(kPlaceDestination, kMsgNotForReports, text.c_str());
    return false;
  }
  while (status != kFopOk) {
    report_condition(kPlaceDestination, status, "");
    char answer[2];
    if (ask("Do You Want To Wait   (Y/N)", kWaitColumn, 1, "", kHelpWait, answer) != 0 ||
        answer[0] != 'Y') {
      return false;
    }
    message_pending = false;
    for (int i = 0; i < kOpenRetries && status != kFopOk; ++i) {
      flush_console();
      std::this_thread::sleep_for(kRetryPause);
      status = file_open_printer(device);
    }
  }
  report_output.printer_open = true;
  return true;
}

// Step 4: the printer, its number and, for a mode, its control strings.
Step choose_printer(char letter) {
  ReportOutput& r = report_output;
  for (;;) {
    r.printer_number = kNoPrinter;
    if (printer_max > 1) {
      char prompt[kScreenColumns + 1];
      format_text(prompt, "Printer No.    (0-%d)", printer_max);
      // What each number is stands on the message line while it is asked.
      if (!message_pending) {
        put_text(clear_line(kMessageRow), 0, ATTR_MESSAGE, "%s", printer_line(kLastColumn).c_str());
      }
      char answer[kPrinterDigits + 1];
      int printer = 0;
      const int asked = ask(prompt, kPrinterColumn, kPrinterDigits, "", kHelpPrinterNumber, answer,
                            kAnswerFlags, true);
      if (asked == KEY_F6) {
        if (choose_from_printer_list(&printer) != 0) continue;
      } else if (asked != 0) {
        clear_line(kMessageRow);
        return Step::kChoice;
      } else if (!parse_printer(answer, &printer)) {
        report_condition(kPlaceDestination, kMsgInvalidEntry, "");
        continue;
      }
      if (!message_pending) clear_line(kMessageRow);
      r.printer_number = printer;
    }
    if (!open_chosen_printer(r.printer_number)) {
      if (printer_max > 1) continue;
      return Step::kChoice;
    }
    char suffix[16] = "";
    if (letter == kDestPrinterMode) {
      if (r.mode == 0) {
        std::strcpy(suffix, " Compressed");
      } else {
        format_text(suffix, " Mode %d", r.mode);
      }
      // A record that cannot be read is shown; the mode prints without its strings.
      (void)printer_strings(r.printer_number, r.mode);
    }
    if (r.printer_number == kNoPrinter) {
      confirm_selected("Printer Selected%s.", suffix, kNoPrinter);
    } else {
      confirm_selected("Printer %d Selected%s.", suffix, r.printer_number);
    }
    return Step::kDone;
  }
}

// "File already exists - Delete   (Y/N)": true for Y, false to ask for
// another name.
bool may_empty() {
  for (;;) {
    char yes_no[2];
    if (ask("File already exists - Delete   (Y/N)", kDeleteColumn, 1, "", kHelpDeleteFile,
            yes_no) != 0) {
      return false;
    }
    if (yes_no[0] == 'Y') return true;
    if (yes_no[0] == 'N') return false;
    report_condition(kPlaceDestination, kMsgInvalidEntry, "");
  }
}

// Step 5: the output file, created empty and left closed. The name is the
// user's, as typed; the installation's own files and folders are refused
// before anything is asked or written.
Step choose_file() {
  ReportOutput& r = report_output;
  for (;;) {
    char answer[kEditBufferSize];
    if (ask("File Name", kFileNameColumn, kFileNameLength, "", kHelpFileName, answer,
            kFileNameFlags) != 0) {
      r.output_name[0] = '\0';
      r.output_handle = kOutputClosed;
      return Step::kChoice;
    }
    std::string typed = answer;
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    if (typed.empty()) {
      report_condition(kPlaceDestination, kMsgInvalidEntry, "");
      continue;
    }
    char name[kOutputNameSize];
    format_text(name, "%.50s", typed.c_str());
    int handle = -1;
    int status = output_open(name, OutputOpen::kExisting, &handle, nullptr);
    if (status == kOutputRefused) {
      refuse_name(name);
      continue;
    }
    if (status == kFopOk) {
      const bool plain = output_is_plain_file(handle);
      [[maybe_unused]] int closed = output_close(handle);
      // A device (a printer port, /dev/null) has nothing to empty.
      if (plain && !may_empty()) continue;
    } else if (status != kFopNotFound) {
      report_condition(kPlaceDestination, status, "");
      continue;
    }
    std::string path;
    status = output_open(name, OutputOpen::kEmpty, &handle, &path);
    if (status == kOutputRefused) {
      refuse_name(name);
      continue;
    }
    if (status == kFopOk) status = output_close(handle);
    if (status != kFopOk) {
      report_condition(kPlaceDestination, status, name);
      continue;
    }
    std::memcpy(r.output_name, name, sizeof r.output_name);
    std::snprintf(r.output_path, sizeof r.output_path, "%s", path.c_str());
    r.output_handle = kOutputClosed;
    char text[kScreenColumns + 1];
    format_text(text, "File %s Selected.", r.output_name);
    put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "%.79s", text);
    return Step::kDone;
  }
}

}  // namespace

Status select_destination() {
  ReportOutput& r = report_output;
  guard_installation();
  for (;;) {
    char answer[2];
    if (ask("Select- Screen,Printer,Compressed,Aux Port,File,Mode   (S,P,C,A,F,Mode(0-9))",
            kChoiceColumn, 1, "P", kHelpDestination, answer) != 0) {
      clear_line(kPromptRow);
      r.destination = 0;
      return kBackedOut;
    }
    char letter = answer[0];
    if (letter == 'C') r.mode = 0;
    if (letter >= '0' && letter <= '9') {
      r.mode = letter - '0';
      letter = kDestPrinterMode;
    }
    Step step = Step::kChoice;
    switch (letter) {
      case kDestAuxPort:
        // A station without a printer port of its own (a PC display) would
        // print the report into its own screen, where the next drawing
        // takes it away: it shows the report on the screen instead.
        if (station_has_aux_port()) {
          put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "Aux Port Selected.");
        } else {
          letter = kDestScreen;
          put_text(clear_line(kPromptRow), 0, ATTR_TITLE,
                   "No Aux Port on this station - Screen Selected.");
        }
        step = Step::kDone;
        break;
      case kDestPrinter:
      case kDestPrinterMode:
        r.destination = letter;
        step = choose_printer(letter);
        break;
      case kDestFile:
        step = choose_file();
        break;
      case kDestScreen:
        put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "Screen Selected.");
        step = Step::kDone;
        break;
      default:
        report_condition(kPlaceDestination, kMsgInvalidEntry, "");
        break;
    }
    if (step == Step::kDone) {
      r.destination = letter;
      r.line_counter = 0;
      r.across_index = 0;
      return kOk;
    }
    r.destination = 0;
  }
}

Status printer_strings(int printer, int mode) {
  ReportOutput& r = report_output;
  if (mode < 0 || mode >= kPrinterModes) mode = 0;
  if (printer == kSendStartString || printer == kSendEndString) {
    // The report's lines gathered so far go before the string.
    report_buffer_flush();
    const char* text = printer == kSendStartString ? r.start_strings[mode] : r.end_strings[mode];
    int length = static_cast<int>(strnlen(text, kPrinterStringSize));
    if (length == 0) return kOk;
    Status status = file_print(reinterpret_cast<const uint8_t*>(text), length);
    return status == kFopOk ? kOk
                            : report_condition(kPlacePrinterRecord, Status{std::abs(status)}, "");
  }
  if (printer == kNoPrinter || printer < 0) printer = 0;
  std::string name = std::string(user_dir()) + kConfigFileName;
  std::string path = name;
  int handle = -1;
  Status status = file_open(path.data(), kModeShared, &handle);
  if (status != kFopOk) return report_condition(kPlacePrinterRecord, status, "");
  StationRecord record;
  status = file_read(record.bytes, kFirstPrinterRecord + printer, kStationRecordSize, handle);
  (void)file_close(handle);  // only read
  if (status != kFopOk) return report_condition(kPlacePrinterRecord, status, name.c_str());
  for (int m = 0; m < kPrinterModes; ++m) {
    std::memcpy(r.start_strings[m], record.bytes + printer_start_string(m), kPrinterStringSize);
    std::memcpy(r.end_strings[m], record.bytes + printer_end_string(m), kPrinterStringSize);
    r.start_strings[m][kPrinterStringSize - 1] = '\0';
    r.end_strings[m][kPrinterStringSize - 1] = '\0';
  }
  return kOk;
}

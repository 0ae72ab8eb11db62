/*
 * Asks on the prompt line where a report is to go and leaves the answer in the shared
 * report_output. select_destination reads a letter or a mode digit and hands printers and files to
 * a step of their own, which either finishes or sends the user back to the first question. A
 * printer is left open, while a file is created and closed again. The printer's control strings
 * are loaded here too, and sent by later calls of printer_strings.
 */
#include "reports/destination.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "reports/report_output.h"
#include "screen/console.h"
#include "screen/station_config.h"
#include "services/failure_report.h"
#include "services/file_op.h"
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
// With kRetryPause before each try, 32767 * 50 ms makes about 27 minutes before the user is asked
// again.
constexpr int kOpenRetries = 32767;
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr int kAnswerFlags = kEditFlagUpper | ATTR_TITLE;
// A file name keeps its case: its folders are Linux paths, and the file
// operations upper-case the last part of the name themselves.
constexpr int kFileNameFlags = ATTR_TITLE;
// Printer n has its control strings in record 33 + n of the configuration file: printer 2 in
// record 35.
constexpr int kFirstPrinterRecord = 33;
constexpr int kPrinterStartStrings = 25;
constexpr int kPrinterEndStrings = 175;

enum class Step { kChoice, kDone, kBack };

// One answer on line 22 after `prompt`: F1 shows help `help` and asks
// again. Returns 0 with the answer, or 45.
int ask(const char* prompt, int column, int length, const char* preset, int help, char* answer,
        int flags = kAnswerFlags) {
  for (;;) {
    put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "%s", prompt);
    std::strcpy(answer, preset);
    int r = edit_line(kPromptRow, column, flags, preset[0] != '\0' ? length : -length, answer);
    if (r == KEY_F1) {
      show_help(0, help, kHelpMenu, 0);
      continue;
    }
    if (r == kBackedOut) return kBackedOut;
    // Another key starts a new round, which puts the preset back and asks again.
    if (r == 0 || r == kDownUnchanged) return 0;
  }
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
  while (status != kFopOk) {
    report_condition(kPlaceDestination, status, "");
    char answer[2];
    if (ask("Do You Want To Wait   (Y/N)", kWaitColumn, 1, "", kHelpWait, answer) != 0 ||
        answer[0] != 'Y') {
      return false;
    }
    // A pending message would keep a later failure from being reported, so it is cleared once the
    // user chooses to wait.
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
    // With printer_max at 1 or below no number is asked for: it stays kNoPrinter, which
    // open_chosen_printer turns into device 0.
    if (printer_max > 1) {
      char prompt[kScreenColumns + 1];
      format_text(prompt, "Printer No.    (0-%d)", printer_max);
      char answer[kPrinterDigits + 1];
      if (ask(prompt, kPrinterColumn, kPrinterDigits, "", kHelpPrinterNumber, answer) != 0) {
        return Step::kChoice;
      }
      int printer = 0;
      if (!parse_printer(answer, &printer)) {
        report_condition(kPlaceDestination, kMsgInvalidEntry, "");
        continue;
      }
      r.printer_number = printer;
    }
    if (!open_chosen_printer(r.printer_number)) {
      // With several printers another number can be tried. Otherwise a new round would go straight
      // to the same device, so the user returns to the destination question.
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
      printer_strings(r.printer_number, r.mode);
    }
    if (r.printer_number == kNoPrinter) {
      confirm_selected("Printer Selected%s.", suffix, kNoPrinter);
    } else {
      confirm_selected("Printer %d Selected%s.", suffix, r.printer_number);
    }
    return Step::kDone;
  }
}

// Step 5: the output file, created empty and left closed.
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
    // Opened just to learn whether the name exists. The handle is closed before the question, so
    // it is not held when file_create asks for the file exclusively.
    int status = file_open(name, kModeShared, &handle);
    bool ask_again = false;
    if (status == kFopOk) {
      file_close(handle);
      for (;;) {
        char yes_no[2];
        if (ask("File already exists - Delete   (Y/N)", kDeleteColumn, 1, "", kHelpDeleteFile,
                yes_no) != 0) {
          // Backing out here returns to the file name, not to the destination question.
          ask_again = true;
          break;
        }
        if (yes_no[0] == 'Y') break;
        if (yes_no[0] == 'N') {
          ask_again = true;
          break;
        }
        report_condition(kPlaceDestination, kMsgInvalidEntry, "");
      }
    } else if (status != kFopNotFound) {
      // Not found is the wanted answer and goes on to the create; other errors are shown and lead
      // back to the name.
      report_condition(kPlaceDestination, status, "");
      ask_again = true;
    }
    if (ask_again) continue;
    status = file_create(name, kModeExclusive, &handle);
    if (status != kFopOk) {
      report_condition(kPlaceDestination, status, name);
      continue;
    }
    status = file_close(handle);
    if (status != kFopOk) {
      report_condition(kPlaceDestination, status, name);
      continue;
    }
    // Stored after both the create and the close have succeeded, so a failed try does not change
    // the name held here.
    std::memcpy(r.output_name, name, sizeof r.output_name);
    r.output_handle = kOutputClosed;
    char text[kScreenColumns + 1];
    format_text(text, "File %s Selected.", r.output_name);
    put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "%.79s", text);
    return Step::kDone;
  }
}

}  // namespace

// Repeats the question until a destination is settled or the user backs out. On 0 the destination
// holds the letter chosen; on kBackedOut it is 0. A step that comes back unfinished also clears it
// before the next round.
int select_destination() {
  ReportOutput& r = report_output;
  for (;;) {
    char answer[2];
    if (ask("Select- Screen,Printer,Compressed,Aux Port,File,Mode   (S,P,C,A,F,Mode(0-9))",
            kChoiceColumn, 1, "P", kHelpDestination, answer) != 0) {
      clear_line(kPromptRow);
      r.destination = 0;
      return kBackedOut;
    }
    char letter = answer[0];
    // Mode 0 is the compressed one. A digit names its mode directly: '3' sets mode 3 and goes on
    // as kDestPrinterMode.
    if (letter == 'C') r.mode = 0;
    if (letter >= '0' && letter <= '9') {
      r.mode = letter - '0';
      letter = kDestPrinterMode;
    }
    Step step = Step::kChoice;
    switch (letter) {
      case kDestAuxPort:
        put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "Aux Port Selected.");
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
      return 0;
    }
    r.destination = 0;
  }
}

// Does one of two jobs. For kSendStartString or kSendEndString it prints the string for mode that
// report_output holds; for a printer number it reads that printer's record and fills in the
// strings of every mode, so the load must come before a send. A mode out of range counts as 0, and
// kNoPrinter or another negative number as printer 0.
int printer_strings(int printer, int mode) {
  ReportOutput& r = report_output;
  if (mode < 0 || mode >= kPrinterModes) mode = 0;
  if (printer == kSendStartString || printer == kSendEndString) {
    const char* text = printer == kSendStartString ? r.start_strings[mode] : r.end_strings[mode];
    int length = static_cast<int>(strnlen(text, kPrinterStringSize));
    if (length == 0) return 0;
    int status = file_print(reinterpret_cast<const uint8_t*>(text), length);
    return status == kFopOk ? 0 : report_condition(kPlacePrinterRecord, std::abs(status), "");
  }
  if (printer == kNoPrinter || printer < 0) printer = 0;
  std::string name = std::string(user_dir()) + kConfigFileName;
  // file_open gets a writable copy, so name stays as built for the message after a failed read.
  std::string path = name;
  int handle = -1;
  int status = file_open(path.data(), kModeShared, &handle);
  if (status != kFopOk) return report_condition(kPlacePrinterRecord, status, "");
  StationRecord record;
  status = file_read(record.bytes, kFirstPrinterRecord + printer, kStationRecordSize, handle);
  // Closed before the status is looked at, so a failed read leaves no handle open.
  file_close(handle);
  if (status != kFopOk) return report_condition(kPlacePrinterRecord, status, name.c_str());
  for (int m = 0; m < kPrinterModes; ++m) {
    // Mode 0 has its start string at byte 25 and its end string at byte 175; each further mode
    // lies kPrinterStringSize bytes on.
    std::memcpy(r.start_strings[m], record.bytes + kPrinterStartStrings + m * kPrinterStringSize,
                kPrinterStringSize);
    std::memcpy(r.end_strings[m], record.bytes + kPrinterEndStrings + m * kPrinterStringSize,
                kPrinterStringSize);
    // The last byte is forced to zero, so a string that fills its whole field loses its final
    // character but still ends inside the array.
    r.start_strings[m][kPrinterStringSize - 1] = '\0';
    r.end_strings[m][kPrinterStringSize - 1] = '\0';
  }
  return 0;
}

#pragma once
// The common preparation of every resident program, and the skeleton that
// runs one: a program names who it is, its files, its preparation and its
// menu; run_program does the start, opens the files and loops on the menu.
// Leaving (the menu's Q, the exit choices, a program jump) closes every
// file through go_to_program.
#include "records/catalogue.h"
#include "services/file_slot.h"
#include "services/status.h"

// The module menu a program goes back to.
constexpr char kModuleMenu[] = "P00";
// The most files one program opens.
constexpr int kMaxProgramFiles = 16;

// Station configuration, video check, clear screen, release text, report
// output state, message cache, station date, current company, authorization
// and company header. Returns the result of loading the company header (0,
// or a file_op error number). May chain away instead of returning.
// REQUIRES: the entry routine has set title, prefix, version and
// program_number in run_context.
Status program_init();

// A resident program as run_program runs it. Every routine but choose may
// be null.
struct ProgramDefinition {
  const char* title;
  const char* version;
  int number;
  // After program_init and the screen formats, before the files: the
  // program's state made new, a screen drawn first.
  void (*begin)();
  // The program's file requests, ended by request_no 0 (at most
  // kMaxProgramFiles), their handles in the program's own state.
  void (*files)(FileRequest* requests);
  // Once the files are open: control records, the first screen. A failure
  // it answers has been shown: the program then waits for RTN and goes
  // back to the module menu.
  Status (*prepare)();
  // The menu: its entries 1..option_count (entry 0 is not read); a program
  // whose entries change names `menu` instead, asked for them each time the
  // menu is shown. How Q answers: dialogs/menu.h.
  const char* const* options;
  int option_count;
  const char* const* (*menu)(int* count);
  int quit_style;
  // Runs the entry chosen (0 for Q where the quit style returns).
  void (*choose)(int entry);
};

// Sets the program's identity in run_context, runs program_init, loads the
// screen formats, begins, opens the files (a failure of an optional file
// was shown: RTN, then the module menu), prepares and loops on the menu.
[[noreturn]] void run_program(const ProgramDefinition& program);

// Opens the files of `requests` (ended by request_no 0). When one fails,
// those opened are closed again and the failure answered: 7 for an
// optional file, whose own failure open_files has shown, or the
// catalogue's error.
Status open_program_files(FileRequest* requests);
// The files `fill` names for `files` (their handles in it), opened as above;
// on a failure `files` is made new again.
template <typename Files>
Status open_program_files(Files& files, void (*fill)(Files&, FileRequest*)) {
  files = Files{};
  FileRequest requests[kMaxProgramFiles + 1] = {};
  fill(files, requests);
  const Status opened = open_program_files(requests);
  if (opened != kOk) files = Files{};
  return opened;
}
// Closes what the form above opened, and makes `files` new again.
template <typename Files>
void close_program_files(Files& files, void (*fill)(Files&, FileRequest*)) {
  FileRequest requests[kMaxProgramFiles + 1] = {};
  Files copy = files;
  fill(copy, requests);
  close_files(requests);
  files = Files{};
}

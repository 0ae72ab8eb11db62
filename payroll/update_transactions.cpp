/*
 * Ties the posting and clearing runs to the program shell. One static PostingRun carries the file
 * handles and the run's state: the callbacks given to run_program request its files, read the
 * control record through its employee handle and pass the menu choice on. The same request list
 * serves open_posting_files and close_posting_files, which work on the caller's handles instead.
 */
#include "payroll/update_transactions.h"

#include <cstring>

#include "dialogs/access_code.h"
#include "dialogs/menu.h"
#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "payroll/clear_run.h"
#include "payroll/control_record.h"
#include "payroll/payroll_files.h"
#include "payroll/update_run.h"
#include "records/catalogue.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "shell/program_entry.h"

namespace {

constexpr int kMenuEntries = 2;
constexpr int kMenuUpdate = 1;
constexpr int kMenuClear = 2;
constexpr int kExclusive = 1;
constexpr int kRequestCount = 14;

// Kept at namespace scope so that the lambdas given to run_program reach it without a capture.
PostingRun posting_run;

// The requests of the program's files; every one optional, so that a file
// that cannot be had is reported here and the program can say so before
// it is left.
void posting_requests(PostingFiles& f, FileRequest* requests) {
  const struct {
    int file;
    int* handle;
  } files[kRequestCount] = {
      {kFileEmployeeMaster, &f.employees},
      {kFileEmployeeNumberIndex, &f.by_number},
      {kFilePayTypes, &f.pay_types},
      {kFileDeductionCodes, &f.deductions},
      {kFilePostingLog, &f.posting_log},
      {kFileWorkCompUnion, &f.codes},
      {kFileWorkCompUnionIndex, &f.code_index},
      {kFileCostCenterJob, &f.cost_centers},
      {kFileCostCenterJobIndex, &f.cost_index},
      {kFileTransactionHeaders, &f.headers},
      {kFileTransactionLines, &f.lines},
      {kFileTransactionDateIndex, &f.date_index},
      {kFileDeductionHistory, &f.deduction_history},
      {kFileEarningsHistory, &f.earnings_history},
  };
  for (int i = 0; i < kRequestCount; ++i) {
    // The minus sign marks the file as optional: file 13 is asked for as -13. The handle goes in
    // by address, so the request refers to the field of f itself.
    requests[i] = {-files[i].file, 0, kExclusive, files[i].handle};
  }
  // A zero entry closes the list, so the array passed in needs kRequestCount + 1 places, 15 in
  // all.
  requests[kRequestCount] = {0, 0, 0, nullptr};
}

void run_clear(PostingRun& run) {
  int r = authorize(run_context.prefix, run_context.company, kEntryClear);
  if (r != 0) {
    // Anything but a granted right (22 refused, or a company data set that
    // cannot be read) keeps the transactions.
    show_message(kPlaceClear, r, "");
    return;
  }
  clear_run(run);
}

}  // namespace

Status open_posting_files(PostingFiles& files) {
  return open_program_files(files, posting_requests);
}

void close_posting_files(PostingFiles& files) { close_program_files(files, posting_requests); }

namespace {

void begin_update() {
  show_header(kHeaderClearAndDraw);
  draw_section_text(kSectionDateRange);
  // Replaces the whole run, file handles included, so it must come before the files are opened:
  // handles set earlier would be lost.
  posting_run = PostingRun{};
}

void choose_from_update(int entry) {
  if (entry == kMenuUpdate) update_run(posting_run);
  if (entry == kMenuClear) run_clear(posting_run);
}

}  // namespace

int update_transactions() {
  // Place 0 stays null so that an index equals its menu number: 1 is Update, 2 is Clear.
  static const char* const options[] = {nullptr, "Update", "Clear"};
  run_program({kUpdateTitle, kUpdateVersion, kUpdateProgram, begin_update,
               [](FileRequest* requests) { posting_requests(posting_run.files, requests); },
               [] { return read_control_record(posting_run.files.employees); }, options,
               kMenuEntries, nullptr, kQuitToModuleMenu, choose_from_update});
}

/*
 * Offers the menu that posts or clears pay transactions, with one set of files opened at entry and
 * shared by both choices. update_transactions fills run_context first, because opening the files
 * and asking for the right to clear both read the prefix from it. It then opens the files, reads
 * the control record through the employee master and loops over the menu. Opening and closing
 * build their lists through the same posting_requests, so the pairing of file number and handle is
 * stated once.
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
constexpr char kModuleMenu[] = "P00";

PostingRun posting_run;

// The requests of the program's files; every one optional, so that a file
// that cannot be had is reported here and the program can say so before
// it is left.
void posting_requests(PostingFiles& f, FileRequest (&requests)[kRequestCount + 1]) {
  // A fifteenth row would not compile, but a missing one is filled with zeros and would pass for
  // the end of the list, so kRequestCount has to follow the rows.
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
    // The minus sign marks the request as optional. The pointer aims into f, which must stay in
    // place until the requests have been used.
    requests[i] = {-files[i].file, 0, kExclusive, files[i].handle};
  }
  // The extra row of zeros ends the list, since no count is passed along with it.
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

int open_posting_files(PostingFiles& files) {
  files = PostingFiles{};
  FileRequest requests[kRequestCount + 1];
  posting_requests(files, requests);
  int r = open_files(run_context.prefix, run_context.company, requests);
  if (r == 0) return 0;
  // The whole list is handed back although some files may not have opened; blanking files
  // afterwards leaves no stale handle numbers with the caller.
  close_files(requests);
  files = PostingFiles{};
  return r < 0 ? kFopInUse : r;
}

void close_posting_files(PostingFiles& files) {
  FileRequest requests[kRequestCount + 1];
  PostingFiles copy = files;
  posting_requests(copy, requests);
  close_files(requests);
  files = PostingFiles{};
}

int update_transactions() {
  std::strcpy(run_context.title, kUpdateTitle);
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.version, kUpdateVersion);
  run_context.program_number = kUpdateProgram;
  run_context.release = kRelease;
  program_init();
  load_screen_formats();
  show_header(kHeaderClearAndDraw);
  draw_section_text(kSectionDateRange);
  PostingRun& run = posting_run;
  // The run is static and keeps its values from an earlier entry, so it is blanked before use.
  run = PostingRun{};
  // The order matters: the control record is read through the employees handle, which is set only
  // once the opening has returned 0.
  if (open_posting_files(run.files) != 0 || read_control_record(run.files.employees) != 0) {
    wait_for_return();
    go_to_program(kModuleMenu);
  }
  for (;;) {
    // Choices count from 1, so slot 0 stays null and "Update" sits at kMenuUpdate.
    const char* const options[] = {nullptr, "Update", "Clear"};
    switch (select_option(options, kMenuEntries, kQuitToModuleMenu)) {
      case kMenuUpdate:
        update_run(run);
        break;
      case kMenuClear:
        run_clear(run);
        break;
      default:
        break;
    }
  }
}

#include "shell/program_entry.h"

#include <cstring>
#include <string>

#include "dialogs/access_code.h"
#include "dialogs/menu.h"
#include "dialogs/message.h"
#include "records/catalogue.h"
#include "records/company.h"
#include "reports/report_output.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "screen/station_config.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "text/calendar.h"
#include "text/format.h"
#include "text/work_text.h"

namespace {

void set_release_text() {
  format_text(run_context.release_text, "%02d", run_context.release % 100);
}

constexpr int kPlaceProgramInit = 20;
constexpr int kFamilyCodeLength = 5;

bool family_product() { return run_context.prefix[0] == kFamilyCode[0]; }

void check_station_date() {
  std::string station_date = station_text(station_record, kStationDate, kStationDateWidth);
  format_text(work_text, "%s", station_date.c_str());
  complete_date_entry(station_date.c_str());
  // Shown at place 136; the program goes on with the date it has.
  if (std::strcmp(work_text, kNoDateText) == 0) (void)update_station_date(true);
}

}  // namespace

Status program_init() {
  // An open that fails is shown at place 50; a station it cannot use has chained to utility program
  // 2 already.
  (void)load_station_config();
  if (!video_state.video_ready) {
    bool family_menu = std::strncmp(kMainMenuFile, kFamilyCode, kFamilyCodeLength) == 0;
    go_to_program(family_menu ? "PUTIL02" : "PVNBT02");
  }
  reset_screen();
  set_release_text();
  reset_report_output();
  if (!message_cache_loaded) {
    check_message_file();
    load_message_cache();
  }
  check_station_date();

  std::strcpy(run_context.company, "00");
  // Shown when there is none; the company stays "00".
  if (family_product()) (void)find_company(run_context.prefix, run_context.company);

  if (run_context.program_number != 0 && std::strcmp(run_context.company, "00") != 0 &&
      family_product()) {
    if (authorize(run_context.prefix, run_context.company, run_context.program_number) ==
        kMsgAccessRefused) {
      show_message(kPlaceProgramInit, kMsgAccessRefused, "");
      go_to_program("P00");
    }
  }
  return load_company_header(run_context.prefix, run_context.company, run_context.company_header);
}

Status open_program_files(FileRequest* requests) {
  const Status opened = open_files(run_context.prefix, run_context.company, requests);
  if (opened == kOk) return kOk;
  close_files(requests);
  return opened == kOptionalFileFailed ? kFopInUse : opened;
}

void run_program(const ProgramDefinition& program) {
  std::strcpy(run_context.title, program.title);
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.version, program.version);
  run_context.program_number = static_cast<uint8_t>(program.number);
  run_context.release = kRelease;
  // Without its company's data set a program goes on with an empty header.
  (void)program_init();
  // A screen format file that cannot be read has been shown; the screens
  // stay empty.
  (void)load_screen_formats();
  if (program.begin != nullptr) program.begin();
  FileRequest requests[kMaxProgramFiles + 1] = {};
  if (program.files != nullptr) program.files(requests);
  Status ready = open_program_files(requests);
  if (ready == kOk && program.prepare != nullptr) ready = program.prepare();
  if (ready != kOk) {
    wait_for_return();
    go_to_program(kModuleMenu);
  }
  for (;;) {
    int count = program.option_count;
    const char* const* options = program.menu ? program.menu(&count) : program.options;
    program.choose(select_option(options, count, program.quit_style));
  }
}

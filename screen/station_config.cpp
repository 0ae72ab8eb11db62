/*
 * Reads this console's station record and sets up the video from it, or leaves for the utility
 * program that defines stations. A file in use is retried until it opens or the user quits, while
 * a missing or shortened file counts as an installation fault. The file is closed before each
 * departure that follows a successful open.
 */
#include "screen/station_config.h"

#include <cstring>
#include <string>

#include "screen/console.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "services/system_state.h"
#include "shell/leave_program.h"
#include "text/format.h"

namespace {

constexpr char kUndefinedStation[] = "UNDEFINED";

bool station_undefined(const StationRecord& rec) {
  // A blank description counts as undefined, just like the literal word.
  std::string name = trim_text(rec.bytes + kStationDescription, kStationDescriptionWidth);
  return name.empty() || name == kUndefinedStation;
}

bool main_menu_is_family() { return std::strncmp(kMainMenuFile, kFamilyCode, 5) == 0; }

}  // namespace

Status load_station_config() {
  if (video_state.video_ready) return kOk;
  // Sized by the directory, which comes from the environment.
  std::string path = std::string(user_dir()) + kConfigFileName;
  // The open gets a writable buffer because it upper-cases the name in place.
  char* name = path.data();
  int handle = -1;
  bool notice_shown = false;
  for (;;) {
    Status e = file_open(name, kModeShared, &handle);
    if (e == kFopOk) break;
    if (e == kFopInUse) {
      // The notice appears on the first locked attempt; later attempts look for a key between
      // tries, and keys other than Q are dropped.
      if (!notice_shown) {
        notice_shown = true;
        print_text("\n\aThe %s file is locked. Another station may be", kConfigFileName);
        print_text("\nusing Utility Program 2, Specify Station. Processing");
        print_text("\nwill continue as soon as the file is unlocked.");
        print_text("\n         Press 'Q' to Quit\n");
      } else if (read_key(-1) != 0) {
        int key = read_key(0);
        if (key == 'Q' || key == 'q') end_program(0);
      }
      continue;
    }
    // Without the file no station can be set up: the installation is not
    // where the directory variable says.
    if (e == kFopNotFound) {
      report_installation_fault(name, "cannot be found", directory_origin("AUSER").c_str());
    }
    return report_condition(kPlaceStationConfig, e, name);
  }
  const int console = console_number();
  // Records are numbered one above the console, so console 0 reads record 1.
  Status e = file_read(station_record.bytes, console + 1, kStationRecordSize, handle);
  if (e == kFopShort) {
    // The file holds a record for every console it was made for.
    (void)file_close(handle);  // only read
    const std::string fault =
        "is cut short: it holds no whole record for console " + std::to_string(console);
    report_installation_fault(name, fault.c_str(), directory_origin("AUSER").c_str());
  }
  if (e != kFopOk) {
    (void)file_close(handle);  // only read
    start_utility_program_2(e);
  }
  if (station_undefined(station_record)) {
    (void)file_close(handle);  // only read
    start_utility_program_2(0);
  }
  // Reached only with a whole, defined record, since the video is set up from its contents.
  setup_video(station_record);
  (void)file_close(handle);  // only read
  return kOk;
}

void start_utility_program_2(int error) {
  // An undefined station passes 0 and so changes program without a message.
  if (error != 0) report_condition(kPlaceStationConfig, error, kConfigFileName);
  // Release 7 gives UTIL0207.OVR or VNBT0207.OVR. The name has to be in next_program before
  // leave_program runs.
  format_text(next_program, main_menu_is_family() ? "UTIL02%02d.OVR" : "VNBT02%02d.OVR",
              run_context.release);
  leave_program();
}

/*
 * Finds a program's directory in steps: the company code found for the prefix names a data set,
 * one byte of its locations record gives a path index, and the path table turns that into a
 * directory. An index the table cannot resolve falls back to the programs directory.
 */
#include "shell/locate_program.h"

#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "records/company.h"
#include "records/path_table.h"
#include "services/file_op.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "shell/system_check.h"
#include "text/format.h"

namespace {
constexpr int kNameSize = 160;
}  // namespace

int locate_program(const char* prefix, int number, char* dir) {
  char code[kCompanySize] = "";
  if (find_company(prefix, code) != 0) {
    dir[0] = '\0';
    return 0;
  }
  char set_name[kNameSize];
  format_text(set_name, "%4s%2sDS.DAT", prefix, code);
  // Sized by the directory, which comes from the environment.
  std::string path = std::string(user_dir()) + set_name;
  int handle = -1;
  int e = file_open(path.data(), kModeShared, &handle);
  if (e != kFopOk) {
    show_message(kPlaceLocateProgram, e, set_name);
    // go_to_module_menu can call back here with number 0, so the menu's own lookup must return, or
    // a data set that fails to open would recurse without end.
    if (number == 0) {
      dir[0] = '\0';
      return 0;
    }
    go_to_module_menu(dir, prefix, number);
  }
  uint8_t record[kCompanyRecordSize];
  e = file_read(record, kProgramLocationsRecord, kCompanyRecordSize, handle);
  (void)file_close(handle);  // only read
  if (e != kFopOk) {
    show_message(kPlaceLocateProgram, e, set_name);
    dir[0] = '\0';
    return 0;
  }
  // A number outside the record counts as index 0: the answer is 1 and dir stays untouched.
  int path_index = number >= 0 && number < kCompanyRecordSize ? record[number] : 0;
  if (path_index == 0) return 1;
  char found[kPathRecordSize];
  if (path_lookup(path_index, found) == 0) {
    bounded_copy(dir, kDirSize, found);
  } else {
    bounded_copy(dir, kDirSize, programs_dir());
  }
  return 0;
}

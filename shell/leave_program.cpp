#include "shell/leave_program.h"

#include <cstring>

#include "records/journal.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/fixed_text.h"
#include "services/lock_table.h"
#include "services/run_context.h"
#include "shell/locate_program.h"
#include "text/format.h"
#include "text/work_text.h"

char next_program[kNextProgramSize] = "";
bool next_program_asked = false;

namespace {

constexpr char kMainMenuRequest[] = "MAINMENU";
constexpr char kSuitePrefix[] = "NTRA";
constexpr int kShortRequest = 3;
constexpr int kLongRequest = 7;
constexpr int kLastProgram = 99;
constexpr int kRequestSize = 16;
constexpr int kBuildSize = 256;

// Only the first letter is compared, so a prefix such as "VNPY" belongs to the family and "UTIL"
// does not.
bool family_prefix(const char* prefix) { return prefix[0] == kFamilyCode[0]; }

// The value of the leading digits of `count` characters, as the run-time
// library's integer conversion reads them (a sign allowed, stops at
// anything else).
int digits_value(const char* text, int count) {
  int i = 0, sign = 1, value = 0;
  while (i < count && text[i] == ' ') ++i;
  if (i < count && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return sign * value;
}

}  // namespace

// Locals between here and the catch are destroyed normally. The thrown type has no base class, so
// a handler for std::exception does not stop it.
void return_to_dispatcher(int code) { throw ReturnToDispatcher{code}; }

void go_to_program(const char* name) {
  work_text[0] = '\0';
  char request[kRequestSize];
  bounded_copy(request, sizeof request, name);
  for (char* p = request; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  int length = static_cast<int>(std::strlen(request));
  // Only a menu's program jump names the product as well.
  next_program_asked = length == kLongRequest;
  if (std::strcmp(request, kMainMenuRequest) == 0) go_to_main_menu();

  char prefix[kPrefixSize] = "";
  int number = 0;
  if (length == kShortRequest) {
    bounded_copy(prefix, sizeof prefix, run_context.prefix);
    number = digits_value(request + 1, 2);
  } else if (length == kLongRequest) {
    std::memcpy(prefix, request + 1, 4);
    prefix[4] = '\0';
    number = digits_value(request + 5, 2);
  } else {
    // Not a request: the current product's menu.
    bounded_copy(prefix, sizeof prefix, run_context.prefix);
  }
  if (prefix[0] == '\0') go_to_main_menu();
  if (number < 0 || number > kLastProgram) number = 0;

  char dir[kDirSize] = "";
  if (family_prefix(prefix) && locate_program(prefix, number, dir) == 1)
    go_to_module_menu(dir, prefix, number);
  set_next_program(dir, prefix, number);
}

void go_to_module_menu(const char*, const char* prefix, int number) {
  // A menu that is itself unavailable must not be tried again, so number 0 goes straight to the
  // main menu. This also ends the mutual calls with locate_program, which comes here only for a
  // nonzero number.
  if (number == 0 || std::strcmp(prefix, kSuitePrefix) == 0) go_to_main_menu();
  char dir[kDirSize] = "";
  if (family_prefix(prefix) && locate_program(prefix, 0, dir) == 1) go_to_main_menu();
  set_next_program(dir, prefix, 0);
}

void go_to_main_menu() {
  std::strcpy(next_program, kMainMenuFile);
  leave_program();
}

void set_next_program(const char* dir, const char* prefix, int number) {
  char name[kBuildSize];
  char short_dir[kBuildSize / 2];
  bounded_copy(short_dir, sizeof short_dir, dir);
  char short_prefix[kPrefixSize];
  bounded_copy(short_prefix, sizeof short_prefix, prefix);
  // A number that two digits cannot hold would name another program.
  if (number < 0 || number > kLastProgram) number = 0;
  // With an empty directory, prefix "VNPY", number 4 and release 2 this gives "VNPY0402.OVR". The
  // remainder keeps the release to two digits.
  format_text(name, "%s%4s%02d%02d.OVR", short_dir, short_prefix, number,
              run_context.release % 100);
  bounded_copy(next_program, sizeof next_program, name);
  leave_program();
}

void leave_program() {
  if (video_state.video_ready) move_cursor(kMessageRow, 0);
  // A unit left open is not kept: what it wrote is taken back first.
  (void)abort_unit();  // a put-back that fails is shown by it
  // What units wrote they have synced, and reports are closed by now.
  for (int handle = 0; handle < kMaxHandles; ++handle) (void)file_close(handle);
  release_all_locks();
  forget_screen_formats();
  arena_reset();
  clear_window_table();
  clear_file_slots();
  return_to_dispatcher(0);
}

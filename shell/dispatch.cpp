#include "shell/dispatch.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/process.h"
#include "records/journal.h"
#include "screen/console.h"
#include "services/error_map.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "shell/leave_program.h"
#include "shell/system_check.h"
#include "text/format.h"

char own_name[kOwnNameSize] = "";
const ProgramEntry* program_table = nullptr;

namespace {

constexpr int kNameBufferSize = kNextProgramSize;
// The whole program file name travels to the launcher: a name cut short
// would start the wrong program.
constexpr int kProgramArgumentSize = kNextProgramSize - 1;
// The last six characters of a program file name: release digits, ".OVR".
constexpr int kTailLength = 6;
constexpr int kKeyLength = 6;
constexpr int kFixedNameLength = 10;
constexpr int kFixFrom = 6;
constexpr int kPrefixLength = 4;
constexpr int kOwnGroupAt = 4;
constexpr int kGroupDigitsFromEnd = 8;
constexpr int kSuffixLength = 4;
constexpr char kExeSuffix[] = ".EXE";
constexpr char kMainMenuGroup[] = "00";
constexpr int kNotStarted = 1;

bool own_name_fixed = false;

// The report of a program file that could not be run, on one line that
// never passes the last column: a long name keeps its end, which says which
// program it was. With a screen shown it stands on the message line, so
// nothing scrolls; before any screen it is a plain line.
void report_load_error(int status, bool ending) {
  constexpr int kLineChars = kLastColumn;
  constexpr char kElided[] = "...";
  constexpr int kElidedLength = sizeof kElided - 1;
  char bare[kLineChars + 64];
  int overhead = format_text(bare, "Error in loading overlay -, code: x'%04x' errno:%d:", status,
                             run_time_error);
  if (ending) overhead += format_text(bare, " status -%d.", status);
  std::string name = next_program;
  int room = kLineChars - overhead;
  if (room < kElidedLength + 1) room = kElidedLength + 1;
  if (static_cast<int>(name.size()) > room) {
    name = kElided + name.substr(name.size() - static_cast<size_t>(room - kElidedLength));
  }
  std::string line(static_cast<size_t>(overhead) + name.size() + 1, '\0');
  int n = format_text(line.data(),
                      "Error in loading overlay -%s, code: x'%04x' errno:%d:", name.c_str(), status,
                      run_time_error);
  if (ending) format_text(line.data() + n, " status -%d.", status);
  line.resize(std::strlen(line.c_str()));
  if (line.size() > static_cast<size_t>(kLineChars)) line.resize(kLineChars);
  if (video_state.video_ready) {
    put_text(clear_line(kMessageRow), 0, ATTR_MESSAGE, "%s", line.c_str());
    if (!ending) put_text(clear_line(kPromptRow), 0, ATTR_NORMAL, "Touch any key to continue:");
  } else {
    print_text("\n%s", line.c_str());
    if (ending) print_text("\n");
    if (!ending) print_text("\nTouch any key to continue:");
  }
}

void copy_bounded(char* dst, const char* src, size_t size) { bounded_copy(dst, size, src); }

// Replaces the process by the launcher; returns only when that failed.
void try_launcher(const char* path, char* group_name, char* argument) {
  char launcher_name[] = "VNTRAC.EXE";
  char* argv[] = {launcher_name, group_name, argument, nullptr};
  int e = replace_process(path, argv);
  run_time_error = e;
  if (e == ENOMEM) {
    print_text("\n\aInsufficient Memory Available. (%s)", kLauncherName);
    end_program(0);
  }
}

}  // namespace

int find_program(const char* key) {
  if (!program_table) return 0;
  for (int i = 0; program_table[i].program_name && program_table[i].program_name[0]; ++i) {
    if (std::strcmp(program_table[i].program_name, key) != 0) continue;
    bool resident = std::strncmp(program_table[i].group_code, own_name + kOwnGroupAt, 2) == 0;
    return resident ? i + 1 : -(i + 1);
  }
  return 0;
}

int start_group_file(const char* name, const char* group) {
  char argument[kProgramArgumentSize + 1];
  copy_bounded(argument, name, sizeof argument);
  char group_name[kNameBufferSize];
  copy_bounded(group_name, name, sizeof group_name);
  int length = static_cast<int>(std::strlen(group_name));
  if (std::strcmp(group_name, kMainMenuFile) != 0 && length >= kGroupDigitsFromEnd) {
    group_name[length - kGroupDigitsFromEnd] = group[0];
    group_name[length - kGroupDigitsFromEnd + 1] = group[1];
  }
  if (length >= kSuffixLength)
    std::memcpy(group_name + length - kSuffixLength, kExeSuffix, kSuffixLength);
  set_env_value(kChainVariable, next_program_asked ? kChainAsked : kChainReturn);
  close_console();
  try_launcher(kLauncherName, group_name, argument);
  // Sized by the directory, which comes from the environment.
  const std::string path = std::string(programs_dir()) + kLauncherName;
  try_launcher(path.c_str(), group_name, argument);
  open_console();
  return kNotStarted;
}

void run_program_file(const char* name, int* status) {
  if (!own_name_fixed) {
    own_name_fixed = true;
    if (std::strlen(own_name) > kFixedNameLength)
      format_text(own_name + kFixFrom, "%02d.OVR", kRelease);
  }
  char a[kNameBufferSize];
  copy_bounded(a, name, sizeof a);
  char key[kNameBufferSize];
  if (std::strcmp(a, kMainMenuFile) != 0) {
    int length = static_cast<int>(std::strlen(a));
    // A name too short to hold a program key names no program.
    if (length < kTailLength + kKeyLength) {
      *status = kNotStarted;
      return;
    }
    std::memcpy(key, a + length - kTailLength - kKeyLength, kKeyLength);
    key[kKeyLength] = '\0';
  } else {
    copy_bounded(key, a, sizeof key);
  }

  int r = find_program(key);
  if (r > 0) {
    int (*entry)() = program_table[r - 1].entry_routine;
    if (!entry) {
      *status = kNotStarted;
      return;
    }
    // What this program chains to is asked for only if it says so.
    next_program_asked = false;
    try {
      int result = entry();
      return_to_dispatcher(result == 0 ? 1 : result);
    } catch (const ReturnToDispatcher&) {
      *status = 0;
    }
    return;
  }
  if (std::strncmp(own_name, key, kPrefixLength) != 0) {
    *status = start_group_file(a, kMainMenuGroup);
  } else if (r < 0) {
    *status = start_group_file(a, program_table[-r - 1].group_code);
  } else {
    *status = kNotStarted;
  }
}

namespace {

// Two stations with one console number would share its configuration
// record and its record locks, on one machine or on several: the second
// is refused at its start.
void refuse_console_in_use(int console) {
  if (claim_console(console)) return;
  print_text("\n\nConsole number %d is in use by another station.", console);
  print_text("\nEvery station needs a TERMNO of its own, on every machine.");
  print_text("\nExiting to Operating System.\n");
  end_program(0);
}

}  // namespace

namespace shell {

void main(int argc, char** argv, const char* own_file, const ProgramEntry* table) {
  copy_bounded(own_name, own_file, sizeof own_name);
  program_table = table;
  // The group file belongs to a product: a failed first start falls back
  // to that product's menu once.
  std::memcpy(run_context.prefix, own_name, kPrefixLength);
  run_context.prefix[kPrefixLength] = '\0';

  copy_bounded(next_program, own_name, sizeof next_program);
  if (argc > 1 && argv[1]) copy_bounded(next_program, argv[1], sizeof next_program);
  std::memset(station_record.bytes, 0, sizeof station_record.bytes);
  video_state.video_ready = false;
  refuse_console_in_use(open_console());

  for (;;) {
    if (next_program[0] == '\0') std::strcpy(next_program, kMainMenuFile);
    int status = 0;
    run_program_file(next_program, &status);
    if (status == 0) continue;
    const bool ending = std::strcmp(next_program, kMainMenuFile) == 0;
    report_load_error(status, ending);
    if (ending) end_program(0);
    read_key(0);
    next_program_asked = false;
    if (run_context.prefix[0] != '\0') {
      format_text(next_program, "%s00%02d.OVR", run_context.prefix, run_context.release);
      run_context.prefix[0] = '\0';
    } else {
      std::strcpy(next_program, kMainMenuFile);
    }
  }
}

}  // namespace shell

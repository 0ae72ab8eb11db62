#pragma once
// The outermost loop of a group file: which program runs next, in this
// process or through the launcher.

constexpr char kLauncherName[] = "VNTRAC.EXE";

// What a group file tells the launcher it starts, in the environment: how
// the program file name came about. "ask": the user asked for it by name;
// "return": a program was left (its menu, the main menu, or after a
// loading error).
constexpr char kChainVariable[] = "VNTRAC_CHAIN";
constexpr char kChainAsked[] = "ask";
constexpr char kChainReturn[] = "return";
// Set by the launcher once it has shown its list: a program left comes back
// to the list. Without it the session was started by hand from a shell, and
// a program left goes back there.
constexpr char kLauncherListVariable[] = "VNTRAC_LIST";

// One row of a program table; a table ends with a row whose program_name
// is empty.
struct ProgramEntry {
  const char* program_name;  // "VNPY12"
  int (*entry_routine)();    // null when the program is not resident here
  const char* group_code;    // "04"
};

namespace shell {
// The group file's main: `own_file` is its program file name
// ("VNPY0402.OVR"; characters 5 and 6 are its group code), `table` its
// program table. Never returns: the process ends through end_program or is
// replaced by the launcher.
[[noreturn]] void main(int argc, char** argv, const char* own_file, const ProgramEntry* table);
}  // namespace shell

// Runs one program file name. status 0: a resident program ran and came
// back; 1: it was not started.
void run_program_file(const char* name, int* status);

// 0: no such row; +(index + 1): resident group; -(index + 1): another group.
int find_program(const char* key);

// Starts the launcher with the group file of `name`; returns 1 only when
// the launcher could not be started.
int start_group_file(const char* name, const char* group);

// The own program file name and program table the loop uses (set by main;
// tests set them directly).
constexpr int kOwnNameSize = 80;
extern char own_name[kOwnNameSize];
extern const ProgramEntry* program_table;

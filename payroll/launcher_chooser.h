#pragma once
// The launcher's chooser. When the group file the launcher is asked to
// start is not installed (the product menu, the main menu, a utility
// program), the launcher lists the payroll programs that are, by number,
// code and title, and starts the group file of the one chosen. The launcher
// stands outside the framework: it writes plain text and reads one line at
// a time through the terminal device, whatever state the group file left
// the terminal in.
#include <string>
#include <vector>

// A payroll program that one of this package's group files holds.
struct ResidentProgram {
  const char* program_name;  // "VNPY20"
  const char* title;         // "Quick Edit", as the program's header shows it
  const char* group_code;    // "08": the group file VNPY0802
  bool built;                // its entry routine is in the group file
};

constexpr int kResidentProgramCount = 5;
// VNPY12, VNPY16, VNPY19, VNPY20, VNPY21 in this order. `built` must follow
// the entry routines the group files' mains set.
extern const ResidentProgram resident_programs[kResidentProgramCount];

// The launcher's own executable, which it never starts in place of a group
// file.
constexpr char kLauncherExecutable[] = "VNTRAC";

// Exit statuses of the launcher.
constexpr int kLauncherQuit = 0;            // Q at the chooser
constexpr int kLauncherStartFailed = 1;     // the named group file failed and no chooser ran
constexpr int kLauncherTerminalGone = 255;  // input ended, as a hang-up ends a group file

// "VNPY0802" for a program of group 08.
std::string group_file_name(const ResidentProgram& program);
// "VNPY2002.OVR": the program file name the group file is started with.
std::string program_file_name(const ResidentProgram& program);

// The executable a group file name names: the name without a final ".EXE"
// ("C:/PAY/VNPY0402.EXE" -> "C:/PAY/VNPY0402").
std::string group_executable(const std::string& group_name);
// The part after the last '/'.
std::string base_name(const std::string& path);

// Where the executable is looked for, in order: a name with a directory as
// it stands; otherwise beside the launcher (`own_dir`, ending with '/'),
// then in `programs_dir` (APROGS; null or empty when unset).
std::vector<std::string> group_file_candidates(const std::string& executable,
                                               const std::string& own_dir,
                                               const char* programs_dir);

// Whether `executable` names one of this package's group files (VNPY0402,
// VNPY0802), whose absence is a fault of the installation, not a program
// left out of it.
bool is_package_group_file(const std::string& executable);

// What the chooser says of a group file that is not installed: "The main
// menu (VNTRA) is not installed here." and the like.
std::string not_installed_notice(const std::string& executable);

// What the launcher does when the group file it is to start is not
// installed, by what the group file that started it said (`chain`, the
// value of kChainVariable, null when the launcher was started by hand) and
// whether the session began at the list (`list`, kLauncherListVariable):
// a program asked for by name is told of; a program left for its menu goes
// back to the list, or, when a group file was started by hand, to the
// shell.
enum class NotInstalledAnswer { kListWithNotice, kList, kBackToTheShell };
NotInstalledAnswer not_installed_answer(const char* chain, const char* list);

// The resident programs whose group file holds them and is installed.
std::vector<const ResidentProgram*> installed_programs(bool (*installed)(const char* group_file));

// Answers to the chooser's prompt.
constexpr int kChoiceQuit = 0;           // Q
constexpr int kChoiceEmpty = -1;         // nothing typed: ask again
constexpr int kChoiceBad = -2;           // not a number, code or Q of the list
constexpr int kChoiceNotInstalled = -3;  // a program of the package that is not listed

// The program name a program code answer names ("p20", "VNPY20",
// "PVNPY20" -> "VNPY20"), or "" when the answer is no program code of the
// payroll product.
std::string chosen_program_name(const std::string& answer);

// The answer (blanks around it ignored, any case): a list number 1..n, a
// program number ("20"), a program code ("P20", "VNPY20", "PVNPY20") of a
// listed program, or Q. Returns the 1-based position in `shown` or one of
// the kChoice values.
int parse_choice(const std::string& answer, const std::vector<const ResidentProgram*>& shown);

// What the chooser needs from the process.
struct LauncherHooks {
  // Whether the group file ("VNPY0802") can be found.
  bool (*installed)(const char* group_file);
  // Starts the group file with the program file name. Returns only when
  // that failed, with the errno value.
  int (*start)(const char* group_file, const char* program_file);
};

// Clears the screen, shows `notice` (empty for none), the installed
// programs and the prompt; reads answers until one starts a program (then
// it does not return) or Q is typed. F1 shows what to type and the keys of
// the programs, keeping what was typed. Bad answers are told and asked
// again; a program that fails to start is told and the list stays. A
// program it starts comes back to the list when it is left. Returns
// kLauncherQuit on Q, kLauncherTerminalGone when input ends.
int run_chooser(const std::string& notice, const LauncherHooks& hooks);

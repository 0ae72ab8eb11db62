/*
 * Shows a numbered list of the installed payroll programs, reads an answer key by key and starts
 * the program it names. run_chooser is the loop: draw paints the list, read_answer collects the
 * typed text, parse_choice turns it into a list position or a special code, and the start hook
 * receives the group file and program file names. The naming functions build those names from the
 * resident program table, so the list, the installed check and the start agree on them. The other
 * functions decide where a group file is looked for and what is said when it is absent.
 */
#include "payroll/launcher_chooser.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/environment.h"
#include "platform/terminal.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "shell/dispatch.h"

// Programs with the same group code live in one group file: VNPY12 and VNPY16 share group 04, the
// other three group 08. The order here is the order of the list on the screen.
const ResidentProgram resident_programs[kResidentProgramCount] = {
    {"VNPY12", "Employee Information", "04", true}, {"VNPY16", "Payroll Audit", "04", true},
    {"VNPY19", "Update Transactions", "08", true},  {"VNPY20", "Quick Edit", "08", true},
    {"VNPY21", "Change Values", "08", true},
};

namespace {

constexpr char kPayrollPrefix[] = "VNPY";
constexpr size_t kPrefixLength = 4;
constexpr size_t kProgramNameLength = 6;
constexpr size_t kProgramNumberDigits = 2;
constexpr char kExeSuffix[] = ".EXE";
constexpr size_t kExeSuffixLength = 4;
constexpr char kMainMenuGroup[] = "VNTRA";
// The product's menu is program 00, in group 00: VNPY0002.
constexpr char kProductMenuGroup[] = "VNPY00";
// Long enough for "PVNPY20" and a mistyped word; the rest is not taken.
constexpr size_t kAnswerSize = 20;
// How long to wait for the next byte of a key sequence. The limit is what lets a lone Esc key end
// instead of holding up the input.
constexpr int kSequenceWaitMs = 50;
// The byte that ends a key's escape sequence ("\x1b[A", "\x1bOP", "\x1b[17~").
constexpr int kSequenceFinalFirst = 0x40;
constexpr int kSequenceFinalLast = 0x7e;

constexpr int kKeyReturn = 13;
constexpr int kKeyLineFeed = 10;
constexpr int kKeyBackspace = 8;
constexpr int kKeyDelete = 127;
constexpr int kKeyEscape = 27;

// Resets the text attributes, homes the cursor, erases the screen and shows the cursor, so that
// nothing a program left on the terminal carries over.
constexpr char kClearScreen[] = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
constexpr char kHeading[] = "Payroll programs";
constexpr char kHint[] =
    "F1 help, here and in a program. In a program Ctrl-Z then M comes back here.";
constexpr char kPrompt[] = "Type a number or a program (P20) and press Enter, Q to quit: ";
constexpr char kHelp[] =
    "F1 Help\r\n"
    "  Type the number of a program in the list (1), its program number (20) or\r\n"
    "  its code (P20, VNPY20), then Enter, to start it; Q and Enter ends here.\r\n"
    "  Backspace takes back what was typed.\r\n"
    "  In a program: F1 help on the field or the menu at hand, Ctrl-C the\r\n"
    "  calculator, Ctrl-Z the exit choices: A goes on where you were, Q ends\r\n"
    "  the program, M or P (or Q at its menu) comes back to this list.";
constexpr char kMarkSet[] = "1";

// Only blanks are taken off the front, and an answer of nothing but blanks gives an empty text.
// The cast to unsigned char is needed because toupper is undefined for negative values.
std::string upper_trimmed(const std::string& text) {
  size_t from = text.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  std::string out = trim_text(text.substr(from));
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string release_digits() {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", kRelease);
  return digits;
}

// Pads to two digits: "5" gives VNPY05, "20" gives VNPY20. REQUIRES: at most two digits, since the
// unsigned subtraction would wrap round for more; the callers check the length first.
std::string two_digit_program(const std::string& digits) {
  std::string name = kPayrollPrefix;
  name.append(kProgramNumberDigits - digits.size(), '0');
  return name + digits;
}

// The program an answer names, by code or by a bare program number of at
// most two digits; "" for none.
std::string named_program(const std::string& upper_answer) {
  if (all_digits(upper_answer) && upper_answer.size() <= kProgramNumberDigits)
    return two_digit_program(upper_answer);
  return chosen_program_name(upper_answer);
}

bool is_resident(const std::string& name) {
  for (const ResidentProgram& p : resident_programs)
    if (name == p.program_name) return true;
  return false;
}

void write(const std::string& text) { terminal_write(text); }

// F1 as terminals send it: xterm's SS3 P, the VT220 form, the Linux
// console's.
bool is_f1(const std::string& sequence) {
  return sequence == "OP" || sequence == "[11~" || sequence == "[[A";
}

// Reads the rest of a function or cursor key's sequence after its ESC, so
// that its bytes do not land in the answer. kTerminalGone when input ended,
// 1 for F1, else 0.
int read_sequence() {
  int c = terminal_read_byte(kSequenceWaitMs);
  // A timeout after ESC is a lone Esc key, and ESC with some other byte is dropped together with
  // that byte; both give 0.
  if (c != '[' && c != 'O') return c == kTerminalGone ? c : 0;
  std::string sequence(1, static_cast<char>(c));
  for (;;) {
    c = terminal_read_byte(kSequenceWaitMs);
    if (c == kTerminalGone) return c;
    if (c < 0) return 0;
    sequence.push_back(static_cast<char>(c));
    // "[[" is the lead-in of the Linux console's function keys.
    if (sequence == "[[") continue;
    // Digits and semicolons lie below the final range, so "[11~" is read up to its '~' and "OP"
    // ends at the 'P'.
    if (c >= kSequenceFinalFirst && c <= kSequenceFinalLast) return is_f1(sequence) ? 1 : 0;
  }
}

enum class Answer { kGiven, kHelp, kGone };

// One line of input, echoed as typed, added to what `answer` holds:
// kGiven with `answer`, kHelp when F1 was pressed (the answer so far kept),
// kGone when input has ended.
Answer read_answer(std::string* answer) {
  for (;;) {
    int c = terminal_read_byte();
    // An interrupted read is not the end of input; the wait simply starts again with the answer
    // kept.
    if (c == kTerminalInterrupted) continue;
    if (c == kTerminalGone) return Answer::kGone;
    if (c == kKeyReturn || c == kKeyLineFeed) {
      write("\r\n");
      return Answer::kGiven;
    }
    if (c == kKeyBackspace || c == kKeyDelete) {
      if (!answer->empty()) {
        answer->pop_back();
        // Steps back, overwrites the character with a blank and steps back again, since a
        // backspace alone only moves the cursor.
        write("\b \b");
      }
    } else if (c == kKeyEscape) {
      int key = read_sequence();
      if (key == kTerminalGone) return Answer::kGone;
      // The answer is left as it is, so run_chooser can write it again under the help and the user
      // types on.
      if (key == 1) return Answer::kHelp;
    } else if (c >= ' ' && c < kKeyDelete && answer->size() < kAnswerSize) {
      answer->push_back(static_cast<char>(c));
      write(std::string(1, static_cast<char>(c)));
    }
  }
}

// The whole screen is put together first and written in one call. The numbers shown are the
// position plus one, which is what parse_choice returns and run_chooser takes one off again.
void draw(const std::string& message, const std::vector<const ResidentProgram*>& shown) {
  std::string screen = kClearScreen;
  screen += kHeading;
  screen += "\r\n\r\n";
  for (size_t i = 0; i < shown.size(); ++i) {
    screen += "  ";
    screen += std::to_string(i + 1);
    screen += "  ";
    screen += shown[i]->program_name;
    screen += "  ";
    screen += shown[i]->title;
    screen += "\r\n";
  }
  if (shown.empty()) screen += "  No payroll program is installed here.\r\n";
  screen += "\r\n";
  screen += std::string(kHint) + "\r\n\r\n";
  if (!message.empty()) screen += message + "\r\n\r\n";
  screen += kPrompt;
  write(screen);
}

}  // namespace

// With release 2, group 04 gives VNPY0402.
std::string group_file_name(const ResidentProgram& program) {
  return std::string(kPayrollPrefix) + program.group_code + release_digits();
}

// Built from the program's own name, not its group: with release 2, VNPY12 gives VNPY1202.OVR.
std::string program_file_name(const ResidentProgram& program) {
  return std::string(program.program_name) + release_digits() + ".OVR";
}

// Takes off an upper-case .EXE ending, so VNPY0402.EXE becomes VNPY0402. A name that is nothing
// but the ending stays whole, which keeps the result from being empty.
std::string group_executable(const std::string& group_name) {
  if (group_name.size() > kExeSuffixLength &&
      group_name.compare(group_name.size() - kExeSuffixLength, kExeSuffixLength, kExeSuffix) == 0)
    return group_name.substr(0, group_name.size() - kExeSuffixLength);
  return group_name;
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> group_file_candidates(const std::string& executable,
                                               const std::string& own_dir,
                                               const char* programs_dir) {
  // A name that already has a path is tried just as given, with no search.
  if (executable.find('/') != std::string::npos) return {executable};
  // The directory and the name are joined as they are, so |own_dir| and |programs_dir| must bring
  // their own closing slash. The program's own directory comes first; |programs_dir| is added only
  // when it is given and differs, so no place is listed twice.
  std::vector<std::string> out = {own_dir + executable};
  if (programs_dir && *programs_dir && own_dir != programs_dir)
    out.push_back(std::string(programs_dir) + executable);
  return out;
}

// Compares the file name alone, so the directory does not matter; the name must carry the current
// release.
bool is_package_group_file(const std::string& executable) {
  std::string base = base_name(executable);
  for (const ResidentProgram& p : resident_programs)
    if (base == group_file_name(p)) return true;
  return false;
}

std::string not_installed_notice(const std::string& executable) {
  std::string base = base_name(executable);
  if (base == kMainMenuGroup)
    return std::string("The main menu (") + base + ") is not installed here.";
  // Only the start of the name is compared, so the menu is recognised whatever release digits
  // follow, while the main menu above must match in full.
  if (base.compare(0, std::strlen(kProductMenuGroup), kProductMenuGroup) == 0)
    return std::string("The payroll menu (") + base + ") is not installed here.";
  return base + " is not installed here.";
}

// The hook is asked about the group file, not the program. The pointers lead into the constant
// table and stay valid for the whole run.
std::vector<const ResidentProgram*> installed_programs(bool (*installed)(const char* group_file)) {
  std::vector<const ResidentProgram*> out;
  for (const ResidentProgram& p : resident_programs)
    if (p.built && installed(group_file_name(p).c_str())) out.push_back(&p);
  return out;
}

std::string chosen_program_name(const std::string& answer) {
  std::string a = upper_trimmed(answer);
  // The P is removed before both tests, so "P20" passes the first as "20" and "PVNPY20" the second
  // as "VNPY20". A bare "20" is not taken here; named_program deals with that.
  if (a.size() > 1 && a[0] == 'P') {
    a.erase(0, 1);
    if (all_digits(a) && a.size() <= kProgramNumberDigits) return two_digit_program(a);
  }
  if (a.size() == kProgramNameLength && a.compare(0, kPrefixLength, kPayrollPrefix) == 0 &&
      all_digits(a.substr(kPrefixLength)))
    return a;
  return "";
}

int parse_choice(const std::string& answer, const std::vector<const ResidentProgram*>& shown) {
  std::string a = upper_trimmed(answer);
  if (a.empty()) return kChoiceEmpty;
  if (a == "Q" || a == "QUIT") return kChoiceQuit;
  std::string name = named_program(a);
  if (name.empty()) return kChoiceBad;
  if (all_digits(a)) {
    // At most two digits get this far, because named_program gives no name for a longer number, so
    // stoi cannot overflow.
    int n = std::stoi(a);
    // A list position goes before a program number. With five programs shown, "3" is the third
    // line, "20" goes on to the search for VNPY20, and "7" is refused.
    if (n >= 1 && n <= static_cast<int>(shown.size())) return n;
    // A bare number that is neither on the list nor a resident program's
    // is a mistyped list number, not a request for that program.
    if (!is_resident(name)) return kChoiceBad;
  }
  for (size_t i = 0; i < shown.size(); ++i)
    if (name == shown[i]->program_name) return static_cast<int>(i + 1);
  // A well-formed code that is not shown ends here: "P07" is reported as not installed, where a
  // bare "7" is a bad choice.
  return kChoiceNotInstalled;
}

// Only a chain value equal to kChainReturn avoids the notice; a null or different one means that
// something else was asked for and the user has to be told. On a return, |list| being set at all
// decides between the list and the shell; its text is not looked at.
NotInstalledAnswer not_installed_answer(const char* chain, const char* list) {
  if (chain == nullptr || std::strcmp(chain, kChainReturn) != 0)
    return NotInstalledAnswer::kListWithNotice;
  return list != nullptr ? NotInstalledAnswer::kList : NotInstalledAnswer::kBackToTheShell;
}

int run_chooser(const std::string& notice, const LauncherHooks& hooks) {
  // The installed programs are looked up once, before the loop, so the list and its numbers stay
  // the same while the chooser runs.
  std::vector<const ResidentProgram*> shown = installed_programs(hooks.installed);
  std::string message = notice;
  std::string answer;
  for (;;) {
    terminal_open();
    draw(message, shown);
    // Shows again what was typed before F1; after any other answer the text is empty.
    write(answer);
    const Answer given = read_answer(&answer);
    if (given == Answer::kGone) {
      terminal_restore();
      return kLauncherTerminalGone;
    }
    if (given == Answer::kHelp) {
      message = kHelp;
      continue;
    }
    const std::string typed = answer;
    // Emptied before the choice is judged, so each path back to the top starts with a fresh
    // prompt; only help, which left above, keeps the text.
    answer.clear();
    int choice = parse_choice(typed, shown);
    if (choice == kChoiceQuit) {
      terminal_restore();
      return kLauncherQuit;
    }
    // Enter alone redraws with the last message still showing.
    if (choice == kChoiceEmpty) continue;
    if (choice == kChoiceBad) {
      message.assign(1, '"');
      message += upper_trimmed(typed);
      message += "\" is not a choice: type a number of the list, a program such as P20, or Q.";
      continue;
    }
    if (choice == kChoiceNotInstalled) {
      message = named_program(upper_trimmed(typed)) + " is not installed here.";
      continue;
    }
    const ResidentProgram& p = *shown[choice - 1];
    std::string group = group_file_name(p);
    // The program it starts comes back here when it is left.
    set_env_value(kLauncherListVariable, kMarkSet);
    set_env_value(kChainVariable, nullptr);
    // Any return from the hook is treated as a failed start: its result is read as an errno value,
    // and the loop shows the list again with the reason.
    int error = hooks.start(group.c_str(), program_file_name(p).c_str());
    message = group + " cannot be started: " + std::strerror(error);
  }
}

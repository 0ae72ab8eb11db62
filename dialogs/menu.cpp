/*
 * Runs a one-line menu: the option texts are joined into a prompt, an answer is read and
 * upper-cased, and the loop repeats until the answer gives a choice or chains to another program.
 * Answers are tested in a fixed order: '#', P as an option or a program jump, Q, option prefixes,
 * and last numbers. An answer that fits nothing brings the prompt back.
 */
#include "dialogs/menu.h"

#include <cctype>
#include <cstring>
#include <string>

#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "text/format.h"

namespace {

// The prompt fills columns 0 to 63 at most, so the answer ends by column 78 and leaves column 79
// for the parked cursor.
constexpr int kPromptShown = 64;
constexpr int kAnswerLength = 15;
constexpr int kAnswerFlags = kEditFlagUpper | ATTR_TITLE;
constexpr int kParkColumn = 79;
constexpr int kMaxMenuNumber = 99;
constexpr int kProductCodeLength = 4;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string upper(const char* s) {
  std::string t = s;
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool begins(const std::string& whole, const std::string& part) {
  return whole.compare(0, part.size(), part) == 0;
}

// Digits from `p` to the end; -1 when anything else follows.
int digits_value(const char* p) {
  int n = 0;
  for (; *p; ++p) {
    if (!is_digit(*p)) return -1;
    // Growth stops once n passes 99, so a long answer cannot overflow: 1000 stays at 100, still
    // above the limit.
    if (n <= kMaxMenuNumber) n = n * 10 + (*p - '0');
  }
  return n;
}

// A program jump ("P12", "PVNPY12", "PVNPY"): chains away, or returns when
// the answer is not one.
void program_jump(const char* answer, int quit_style) {
  std::string product;
  const char* digits;
  if (is_digit(answer[1])) {
    product = run_context.prefix;
    digits = answer + 1;
  } else {
    for (int i = 1; i <= kProductCodeLength; ++i) {
      int c = answer[i];
      bool ok = is_letter(c) || (i == 2 && is_digit(c));
      // A NUL fails this test too, so a short answer returns before anything past its end is read.
      if (!ok) return;
    }
    if (answer[5] != '\0' && !is_digit(answer[5])) return;
    product.assign(answer + 1, kProductCodeLength);
    digits = answer + 1 + kProductCodeLength;
  }
  int length = static_cast<int>(std::strlen(answer));
  // P with one or two digits has length 2 or 3; with a four-character product and up to two
  // digits, 5 to 7. P123, of length 4, is no jump.
  if (length != 2 && length != 3 && length != 5 && length != 6 && length != 7) return;
  if (quit_style == kQuitReturnNoJump) {
    show_message(kPlaceMenu, kMsgNoProgramJump, "");
    return;
  }
  int n = digits_value(digits);
  if (n < 0 || n > kMaxMenuNumber) return;
  char name[16];
  // PVNPY has no digits, so n is 0 and the name is PVNPY00; PVNPY5 gives PVNPY05.
  format_text(name, "P%4.4s%02d", product.c_str(), n);
  go_to_program(name);
}

}  // namespace

int select_option(const char* const* options, int count, int quit_style) {
  std::string prompt = "Select- Quit,";
  int p_option = 0;
  for (int i = 1; i <= count; ++i) {
    prompt += options[i];
    prompt += ',';
    if (p_option == 0 && options[i][0] == 'P') p_option = i;
  }
  prompt.back() = ':';
  bool numbered = count > 0 && options[count][0] == '#';
  if (static_cast<int>(prompt.size()) > kPromptShown) prompt.resize(kPromptShown);
  int answer_column = static_cast<int>(prompt.size());

  for (;;) {
    use_attributes(ATTR_NORMAL);
    put_text(clear_line(kPromptRow), 0, ATTR_NORMAL, "%s", prompt.c_str());
    char answer[kAnswerLength + 1] = "";
    int r = edit_line(kPromptRow, answer_column, kAnswerFlags, kAnswerLength, answer);
    if (r == KEY_F1) {
      if (run_context.program_number == 0) {
        // A help the file lacks is shown, or there is none.
        (void)show_help(0, 0, kHelpProductMenu, 0);
      } else {
        // A help the file lacks is shown, or there is none.
        (void)show_help(0, run_context.program_number, kHelpMenu, 0);
      }
      continue;
    }
    use_attributes(ATTR_NORMAL);
    move_cursor(kPromptRow, kParkColumn);
    if (answer[0] == '\0') continue;
    std::string typed = upper(answer);

    if (typed[0] == '#') {
      put_text(clear_line(kMessageRow), 0, ATTR_TITLE,
               "Please Enter A Number From The Above Menu\a");
      message_pending = true;
      continue;
    }
    bool as_option = false;
    if (typed[0] == 'P') {
      // With Print as the first P option, P or PR picks it, while P12 is no prefix of it and is
      // tried as a jump.
      if (p_option != 0 && begins(upper(options[p_option]), typed)) {
        as_option = true;
      } else {
        program_jump(typed.c_str(), quit_style);
        continue;
      }
    }
    // Tested before the options, so an answer beginning with Q quits even where an option begins
    // with Q.
    if (!as_option && typed[0] == 'Q') {
      put_text(clear_line(kPromptRow), 0, ATTR_TITLE, "Quit Selected.");
      flush_output();
      if (quit_style == kQuitToModuleMenu) {
        set_attributes(ATTR_NORMAL);
        go_to_program("P00");
      }
      if (quit_style == kQuitToMainMenu) {
        set_attributes(ATTR_NORMAL);
        go_to_program("MAINMENU");
      }
      return 0;
    }
    for (int i = 1; i <= count; ++i) {
      // The first match wins: with Edit before Enter, E gives Edit and EN gives Enter.
      if (begins(upper(options[i]), typed)) {
        // Shown before the choice's work begins, however long that takes.
        put_text(clear_line(kPromptRow), 0, ATTR_NORMAL, "%s Selected.", options[i]);
        flush_output();
        return i;
      }
    }
    if (numbered && is_digit(typed[0])) {
      int n = digits_value(typed.c_str());
      // With 5 options, 12 returns 17. 0 returns count itself, which no other answer gives in a
      // numbered menu, as '#' is turned away above.
      if (n >= 0 && n <= kMaxMenuNumber) return count + n;
    }
  }
}

/*
 * Feeds typed answers to the menu prompt and checks which way it is left. select_option either
 * returns a number, the option's position from 1 or 0 for quit, or throws ReturnToDispatcher after
 * putting the next program's file name into the global next_program. The fixture's helper turns
 * both ways into one Outcome, so a table can list them side by side. An answer that is not
 * accepted shows the menu again, and such cases need further keys to finish.
 */
#include "dialogs/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "tests/support/console_fixture.h"
#include "tests/support/vntest_screen.h"

namespace {

using namespace vnkey;

// The defaults describe a menu that was left by the exception: result stays at -1 then, since no
// value was returned.
struct Outcome {
  int result = -1;
  bool chained = false;
  std::string next;
};

class Menu : public ::testing::Test {
 protected:
  // The prefix matters to the expected names: jumps within the product are built from "ABCD".
  // next_program is a global and is emptied so that a name from an earlier test cannot be taken
  // for a new one.
  Menu() : console_(make_terminal_station()), swap_(&terminal_) {
    reset_screen();
    clear_message_cache();
    cache_message(kMsgNoProgramJump, "No program change from here");
    run_context = RunContext{};
    std::strcpy(run_context.prefix, "ABCD");
    run_context.release = kRelease;
    run_context.program_number = 20;
    next_program[0] = '\0';
  }
  ~Menu() override { clear_message_cache(); }

  Outcome run(std::vector<const char*> options, int style, const std::string& keys) {
    // Options are counted from 1, so slot 0 holds a null that is not an option, and the count
    // passed below is the vector's size less one. The vector is taken by value, so the caller's
    // list stays as it was.
    options.insert(options.begin(), nullptr);
    // Drops keys and pictures of an earlier run, since one fixture object serves the whole table.
    terminal_.keys.clear();
    terminal_.pictures.clear();
    terminal_.push(keys);
    Outcome out;
    try {
      out.result = select_option(options.data(), static_cast<int>(options.size()) - 1, style);
    } catch (const ReturnToDispatcher&) {
      out.chained = true;
      out.next = next_program;
    }
    return out;
  }

  ScriptedConsole console_;
  SnapshotTerminal terminal_;
  TerminalSwap swap_;
};

struct MenuCase {
  const char* name;
  std::vector<const char*> options;
  int style;
  std::string keys;
  int result;
  // When this is set, result has to be -1, the value an Outcome keeps if nothing was returned.
  const char* next;  // program file chained to, or null
};

TEST_F(Menu, AnswersChooseOptionsNumbersOrPrograms) {
  const std::vector<const char*> acd = {"Add", "Change", "Delete"};
  const std::vector<const char*> pp = {"Print", "Post"};
  const std::vector<const char*> numbered = {"Add", "#"};
  // Appended where an answer should be refused: the menu is then still waiting, and Q ends it with
  // 0. Had the answer been accepted, the result or the chained flag would differ.
  const std::string q = "Q" + kReturn;
  // File names consist of the four-character product, the program number in two digits, and
  // "02.OVR": P5 gives ABCD0502.OVR, and PXYPY12 names product XYPY and program 12. A missing
  // number stands for 00, the product's menu. In a menu with "#" a typed number is added to the
  // position of that option, so 7 with "#" in second place returns 2 + 7 = 9, and 0 returns 2.
  const MenuCase cases[] = {
      {"C selects Change", acd, kQuitReturn, "C" + kReturn, 2, nullptr},
      {"CH selects Change", acd, kQuitReturn, "CH" + kReturn, 2, nullptr},
      {"lower case d", acd, kQuitReturn, "d" + kReturn, 3, nullptr},
      {"X redisplays", acd, kQuitReturn, "X" + kReturn + "A" + kReturn, 1, nullptr},
      {"empty answer redisplays", acd, kQuitReturn, kReturn + "A" + kReturn, 1, nullptr},
      {"too long an answer matches nothing", acd, kQuitReturn, "ADDX" + kReturn + q, 0, nullptr},
      {"P selects Print", pp, kQuitReturn, "P" + kReturn, 1, nullptr},
      {"PR selects Print", pp, kQuitReturn, "PR" + kReturn, 1, nullptr},
      {"PO redisplays", pp, kQuitReturn, "PO" + kReturn + q, 0, nullptr},
      {"Q style 1 returns 0", acd, kQuitReturn, q, 0, nullptr},
      {"Q style 3 returns 0", acd, kQuitReturnNoJump, q, 0, nullptr},
      {"Q style 0 goes to the module menu", acd, kQuitToModuleMenu, q, -1, "ABCD0002.OVR"},
      {"Q style 2 goes to the main menu", acd, kQuitToMainMenu, q, -1, "VNTRA.OVR"},
      {"Q is quit even when an option begins with it",
       {"Query", "Add"},
       kQuitReturn,
       q,
       0,
       nullptr},
      {"P12 jumps in the product", acd, kQuitReturn, "P12" + kReturn, -1, "ABCD1202.OVR"},
      {"P5 jumps in the product", acd, kQuitReturn, "P5" + kReturn, -1, "ABCD0502.OVR"},
      {"PXYPY is the product menu", acd, kQuitReturn, "PXYPY" + kReturn, -1, "XYPY0002.OVR"},
      {"PXYPY1", acd, kQuitReturn, "PXYPY1" + kReturn, -1, "XYPY0102.OVR"},
      {"PXYPY12", acd, kQuitReturn, "PXYPY12" + kReturn, -1, "XYPY1202.OVR"},
      {"second letter of a product may be a digit", acd, kQuitReturn, "PX1PY3" + kReturn, -1,
       "X1PY0302.OVR"},
      {"P2 jumps when no option begins with P",
       {"Print"},
       kQuitReturn,
       "P2" + kReturn,
       -1,
       "ABCD0202.OVR"},
      {"P alone redisplays", {"Add"}, kQuitReturn, "P" + kReturn + q, 0, nullptr},
      {"P123 is program 123: refused", acd, kQuitReturn, "P123" + kReturn + q, 0, nullptr},
      {"P1234 is too large", acd, kQuitReturn, "P1234" + kReturn + q, 0, nullptr},
      {"PXY is no product", acd, kQuitReturn, "PXY" + kReturn + q, 0, nullptr},
      {"PXYP1Z has a letter after the code", acd, kQuitReturn, "PXYPYZ" + kReturn + q, 0, nullptr},
      {"P1X is not a number", acd, kQuitReturn, "P1X" + kReturn + q, 0, nullptr},
      {"P12 refused in style 3", acd, kQuitReturnNoJump, "P12" + kReturn + q, 0, nullptr},
      {"7 in a numbered menu", numbered, kQuitReturn, "7" + kReturn, 2 + 7, nullptr},
      {"0 in a numbered menu", numbered, kQuitReturn, "0" + kReturn, 2, nullptr},
      {"99 in a numbered menu", numbered, kQuitReturn, "99" + kReturn, 2 + 99, nullptr},
      {"100 redisplays", numbered, kQuitReturn, "100" + kReturn + q, 0, nullptr},
      {"7 in a menu without numbers", acd, kQuitReturn, "7" + kReturn + q, 0, nullptr},
  };
  for (const MenuCase& c : cases) {
    Outcome out = run(c.options, c.style, c.keys);
    EXPECT_EQ(out.result, c.result) << c.name;
    // Checked for the returning cases too, so a jump that should not have happened is reported.
    EXPECT_EQ(out.chained, c.next != nullptr) << c.name;
    if (c.next != nullptr) {
      EXPECT_EQ(out.next, c.next) << c.name;
    }
  }
}

TEST_F(Menu, PromptListsTheOptionsAndTheChoiceIsShown) {
  Outcome out = run({"Add", "Change", "Delete"}, kQuitReturn, "C" + kReturn);
  EXPECT_EQ(out.result, 2);
  ASSERT_FALSE(terminal_.pictures.empty());
  // The picture dates from the first key read, when the fifteen positions of the answer field were
  // still filled.
  EXPECT_EQ(terminal_.pictures[0][kPromptRow], "Select- Quit,Add,Change,Delete:_______________")
      << terminal_.dump_all();
  EXPECT_EQ(screen_row(kPromptRow), "Change Selected.");
}

TEST_F(Menu, QuitIsShownBeforeReturning) {
  run({"Add"}, kQuitReturn, "Q" + kReturn);
  EXPECT_EQ(screen_row(kPromptRow), "Quit Selected.");
}

// The full prompt would have 69 characters, so the cut falls after the S of "Sixty". With the
// fifteen positions of the answer field the line ends after 64 + 15 = 79 columns.
TEST_F(Menu, LongPromptIsCutAtSixtyFourCharacters) {
  run({"Employee Information", "Mailing Labels", "Payroll Audit", "Sixty"}, kQuitReturn,
      "S" + kReturn);
  ASSERT_FALSE(terminal_.pictures.empty());
  std::string prompt = terminal_.pictures[0][kPromptRow];
  EXPECT_EQ(prompt.substr(0, 64),
            std::string("Select- Quit,Employee Information,Mailing Labels,Payroll Audit,Sixty:")
                .substr(0, 64));
  EXPECT_EQ(prompt.substr(64), std::string(15, '_'));
}

// The sign alone does not choose anything: the menu asks again, and the 3 then gives 2 + 3 = 5,
// counted from the sign's own position.
TEST_F(Menu, NumberSignAloneAsksForANumber) {
  Outcome out = run({"Add", "#"}, kQuitReturn, "#" + kReturn + "3" + kReturn);
  EXPECT_EQ(out.result, 5);
  EXPECT_TRUE(terminal_.showed(kMessageRow, "Please Enter A Number From The Above Menu"))
      << terminal_.dump_all();
}

TEST_F(Menu, JumpRefusedInStyleThreeShowsMessage413) {
  // The A shows that the refused jump left the menu usable: it still selects option 1.
  Outcome out = run({"Add"}, kQuitReturnNoJump, "P12" + kReturn + "A" + kReturn);
  EXPECT_EQ(out.result, 1);
  EXPECT_FALSE(out.chained);
  EXPECT_TRUE(terminal_.showed(kMessageRow, "No program change from here")) << terminal_.dump_all();
}

}  // namespace

// The launcher VNTRAC and its chooser: the answers it takes, the places it
// looks for a group file, and, through the terminal harness on a demo
// installation, the way in from a group file that is not installed and the
// ways back from a payroll program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/launcher_chooser.h"
#include "platform/environment.h"
#include "platform/terminal.h"
#include "shell/dispatch.h"
#include "tests/payroll/installed_programs_fixture.h"
#include "tests/support/pty_session.h"
#include "tools/install_builder.h"

namespace {

namespace fs = std::filesystem;

// Read both ways: the end-to-end tests wait for it as the sign that the list is on screen, and the
// tests of a group file started by hand require that it never appears in the output.
constexpr char kHeading[] = "Payroll programs";
constexpr char kPrompt[] = "Type a number or a program (P20) and press Enter, Q to quit:";
constexpr char kQuickEditMenu[] = "Select- Quit,Specify,Edit,Turn Sure Off:";
constexpr char kProductMenuNotice[] = "The payroll menu (VNPY0002) is not installed here.";
constexpr char kMainMenuNotice[] = "The main menu (VNTRA) is not installed here.";
constexpr int kPromptRow = 22;

// Gives a pointer into the resident_programs table, so there is nothing to free. A name that is
// not in the table gives null.
const ResidentProgram* program(const char* name) {
  for (const ResidentProgram& p : resident_programs)
    if (std::string(p.program_name) == name) return &p;
  return nullptr;
}

// The order of the names matters: parse_choice answers with the place in this list, counted from
// 1.
std::vector<const ResidentProgram*> programs(std::initializer_list<const char*> names) {
  std::vector<const ResidentProgram*> out;
  for (const char* n : names) out.push_back(program(n));
  return out;
}

// The program file name is the program name with "02.OVR" after it, as VNPY12 gives VNPY1202.OVR.
// The group file does not follow from the number in the same way: 12 and 16 share VNPY0402, while
// 19, 20 and 21 share VNPY0802.
TEST(LauncherChooser, NamesTheGroupFileAndProgramFileOfEachResidentProgram) {
  struct Case {
    const char* name;
    const char* group;
    const char* file;
    const char* title;
  };
  const Case cases[] = {
      {"VNPY12", "VNPY0402", "VNPY1202.OVR", "Employee Information"},
      {"VNPY16", "VNPY0402", "VNPY1602.OVR", "Payroll Audit"},
      {"VNPY19", "VNPY0802", "VNPY1902.OVR", "Update Transactions"},
      {"VNPY20", "VNPY0802", "VNPY2002.OVR", "Quick Edit"},
      {"VNPY21", "VNPY0802", "VNPY2102.OVR", "Change Values"},
  };
  for (const Case& c : cases) {
    const ResidentProgram* p = program(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(group_file_name(*p), c.group) << c.name;
    EXPECT_EQ(program_file_name(*p), c.file) << c.name;
    EXPECT_STREQ(p->title, c.title) << c.name;
  }
}

TEST(LauncherChooser, ReadsListNumbersProgramCodesAndQuit) {
  // VNPY19 is number 1 and VNPY20 number 2, so "2", "20" and "P20" must all come to 2.
  const auto shown = programs({"VNPY19", "VNPY20"});
  struct Case {
    const char* answer;
    int expected;
  };
  // A bare number past the list is tried as a program number: "19" is no place in a list of two,
  // so it finds VNPY19 and gives 1. "12" finds a resident program outside the list and is not
  // installed, while "7" finds none and is bad. With a P in front the program need not be
  // resident: P05 is well formed, so it is not installed rather than bad.
  const Case cases[] = {
      {"1", 1},
      {"2", 2},
      {" 2 ", 2},
      {"02", 2},
      {"20", 2},
      {"19", 1},
      {"P20", 2},
      {"p20", 2},
      {"VNPY20", 2},
      {"pvnpy19", 1},
      {"q", kChoiceQuit},
      {"Quit", kChoiceQuit},
      {"", kChoiceEmpty},
      {"   ", kChoiceEmpty},
      {"3", kChoiceBad},  // past the list, and no resident program's number
      {"0", kChoiceBad},
      {"7", kChoiceBad},
      {"123", kChoiceBad},
      {"P123", kChoiceBad},
      {"X", kChoiceBad},
      {"QQ", kChoiceBad},
      {"P", kChoiceBad},
      {"PUTIL02", kChoiceBad},
      {"VNPY2", kChoiceBad},
      {"12", kChoiceNotInstalled},  // a resident program that is not listed
      {"P16", kChoiceNotInstalled},
      {"P05", kChoiceNotInstalled},  // a payroll program of no group file here
      {"PVNPY00", kChoiceNotInstalled},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_choice(c.answer, shown), c.expected) << "answer \"" << c.answer << "\"";
}

// With an empty list there is no place 1, and no resident program has that number, so "1" is bad.
// "20" still reaches VNPY20, which is resident but not shown.
TEST(LauncherChooser, ANumberIsAListNumberBeforeAProgramNumber) {
  const auto none = programs({});
  EXPECT_EQ(parse_choice("1", none), kChoiceBad);
  EXPECT_EQ(parse_choice("20", none), kChoiceNotInstalled);
  EXPECT_EQ(parse_choice("Q", none), kChoiceQuit);
}

TEST(LauncherChooser, ProgramCodesName) {
  struct Case {
    const char* answer;
    const char* name;
  };
  // The name comes back in capitals with a two-digit number, so "p5" gives VNPY05. Only the short
  // form is padded: "PVNPY1" gives the empty string, the answer for whatever is not a program
  // code. A bare "20" is not one either; parse_choice deals with numbers.
  const Case cases[] = {
      {"P20", "VNPY20"},
      {"p5", "VNPY05"},
      {"PVNPY12", "VNPY12"},
      {"vnpy21", "VNPY21"},
      {" P19 ", "VNPY19"},
      {"20", ""},
      {"P", ""},
      {"P123", ""},
      {"PUTIL02", ""},
      {"VNPY", ""},
      {"VNPY1X", ""},
      {"PVNPY1", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chosen_program_name(c.answer), c.name) << "answer \"" << c.answer << "\"";
}

TEST(LauncherChooser, TakesTheExeSuffixOffAndLooksBesideItselfThenInAprogs) {
  struct Case {
    const char* group_name;
    const char* programs_dir;
    std::vector<std::string> expected;
  };
  // A name with a directory in it is its own single candidate, and APROGS is then ignored. A bare
  // name is looked for beside the launcher first. An APROGS equal to that directory adds no second
  // candidate, and an unset or empty one adds none. ".EXE" keeps its suffix, as nothing would be
  // left of the name without it.
  const Case cases[] = {
      {"VNPY0402.EXE", "/inst/progs/", {"/bin/VNPY0402", "/inst/progs/VNPY0402"}},
      {"VNPY0402.EXE", nullptr, {"/bin/VNPY0402"}},
      {"VNPY0402.EXE", "", {"/bin/VNPY0402"}},
      {"VNPY0402.EXE", "/bin/", {"/bin/VNPY0402"}},
      {"VNPY0402", "/inst/progs/", {"/bin/VNPY0402", "/inst/progs/VNPY0402"}},
      {"/inst/progs/VNPY0002.EXE", "/other/", {"/inst/progs/VNPY0002"}},
      {"progs/VNPY0802.EXE", "/other/", {"progs/VNPY0802"}},
      {".EXE", nullptr, {"/bin/.EXE"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(group_file_candidates(group_executable(c.group_name), "/bin/", c.programs_dir),
              c.expected)
        << c.group_name << " with APROGS " << (c.programs_dir ? c.programs_dir : "(unset)");
  }
}

TEST(LauncherChooser, TellsWhichGroupFileIsMissing) {
  struct Case {
    const char* executable;
    const char* notice;
    bool package;
  };
  // The notice goes by the file name alone, with its directory taken off. The package flag is true
  // just for the two group files that hold the resident programs; VNPY0102 looks like a payroll
  // group file but is not one of them.
  const Case cases[] = {
      {"VNTRA", kMainMenuNotice, false},
      {"VNPY0002", kProductMenuNotice, false},
      {"/inst/progs/VNPY0002", kProductMenuNotice, false},
      {"UTIL0002", "UTIL0002 is not installed here.", false},
      {"VNBT0002", "VNBT0002 is not installed here.", false},
      {"VNPY0102", "VNPY0102 is not installed here.", false},
      {"VNPY0402", "VNPY0402 is not installed here.", true},
      {"/inst/progs/VNPY0802", "VNPY0802 is not installed here.", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(not_installed_notice(c.executable), c.notice) << c.executable;
    EXPECT_EQ(is_package_group_file(c.executable), c.package) << c.executable;
  }
}

// The chooser over a scripted terminal, with group files that are installed
// or not and starts that fail as told.
std::set<std::string> installed_groups;
// The starts asked for, in order, each as "group|program file". The hooks are free functions, so
// what they read and record lives at namespace scope, and SetUp has to reset it for each test.
std::vector<std::string> started;
// The errno value that fake_start returns. It is an error in every test here, so the chooser goes
// on asking after a start, and a script of keys needs a Q after it to end the run.
int start_error = ENOENT;

bool fake_installed(const char* group) { return installed_groups.count(group) > 0; }
int fake_start(const char* group, const char* program_file) {
  started.push_back(std::string(group) + "|" + program_file);
  return start_error;
}

// Runs the chooser inside the test process: the keys come from a scripted terminal, and the two
// fake hooks stand in for looking up and starting group files. Tests then check the return value,
// the recorded starts and the bytes written to the terminal.
class ChooserRun : public ::testing::Test {
 protected:
  void SetUp() override {
    installed_groups = {"VNPY0402", "VNPY0802"};
    started.clear();
    start_error = ENOENT;
    set_terminal_device(&terminal_);
  }
  // Takes the device away before the fixture is destroyed; otherwise the terminal layer would keep
  // a pointer to a member that no longer exists.
  void TearDown() override { set_terminal_device(nullptr); }

  // All keys are queued before the chooser starts, so a script must hold the whole dialogue.
  // Output gathers over several runs in one test, which is why some loops clear it first.
  int run(const std::string& keys, const std::string& notice = "") {
    terminal_.push(keys);
    return run_chooser(notice, LauncherHooks{fake_installed, fake_start});
  }
  // The output from the last clearing of the screen on.
  std::string last_screen() const {
    // Finds the last erase-display sequence. Messages of earlier screens stay in the output, so a
    // test of what is still shown must look here; without such a sequence the whole output is
    // returned.
    size_t at = terminal_.output.rfind("\x1b[2J");
    return at == std::string::npos ? terminal_.output : terminal_.output.substr(at);
  }

  ScriptedTerminal terminal_;
};

TEST_F(ChooserRun, ListsOnlyBuiltProgramsOfInstalledGroupFiles) {
  EXPECT_EQ(run("Q\r", kProductMenuNotice), kLauncherQuit);
  const std::string& out = terminal_.output;
  EXPECT_NE(out.find(kHeading), std::string::npos) << out;
  EXPECT_NE(out.find(kProductMenuNotice), std::string::npos) << out;
  EXPECT_NE(out.find(kPrompt), std::string::npos) << out;
  int number = 0;
  for (const ResidentProgram& p : resident_programs) {
    std::string row = std::string(p.program_name) + "  " + p.title;
    if (p.built) {
      // Numbers count built programs only, so one left out leaves no gap. The spaces before the
      // number keep "1" from matching the end of "11", and the line end after the title shows that
      // the title is complete.
      EXPECT_NE(out.find("  " + std::to_string(++number) + "  " + row + "\r\n"), std::string::npos)
          << row << "\n"
          << out;
    } else {
      EXPECT_EQ(out.find(row), std::string::npos) << row << "\n" << out;
    }
  }
  EXPECT_TRUE(started.empty());
}

TEST_F(ChooserRun, SaysSoWhenNoGroupFileIsInstalled) {
  installed_groups.clear();
  // Even "1" is no choice when the list is empty. The second answer ends in a line feed instead of
  // a carriage return, and both must count as Enter.
  EXPECT_EQ(run("1\rq\n"), kLauncherQuit);
  EXPECT_NE(terminal_.output.find("No payroll program is installed here."), std::string::npos)
      << terminal_.output;
  EXPECT_NE(last_screen().find("\"1\" is not a choice"), std::string::npos) << last_screen();
  EXPECT_TRUE(started.empty());
}

TEST_F(ChooserRun, StartsTheChosenProgramsGroupFileWithItsProgramFileName) {
  // Quick Edit is the only built program of VNPY0802 listed before VNPY21.
  installed_groups = {"VNPY0802"};
  // VNPY19 comes before Quick Edit in the list, so Quick Edit is number 2 if VNPY19 is built and 1
  // if it is not. Reading the flag keeps the test right in both cases.
  int quick_edit = program("VNPY19")->built ? 2 : 1;
  for (const std::string& answer :
       {std::to_string(quick_edit), std::string("p20"), std::string("VNPY20"), std::string("20")}) {
    // SetUp runs once for the test and not for each answer, so the record of the round before has
    // to be emptied here.
    started.clear();
    EXPECT_EQ(run(answer + "\rQ\r"), kLauncherQuit) << answer;
    EXPECT_EQ(started, std::vector<std::string>{"VNPY0802|VNPY2002.OVR"}) << answer;
  }
}

TEST_F(ChooserRun, TellsWhatWasWrongAndAsksAgain) {
  struct Case {
    const char* keys;
    const char* message;
  };
  // The message repeats the answer in capitals, so "x7" is told as "X7". P12 and 16 name resident
  // programs of the group file taken away below; P05 names a program that is not resident, yet
  // gets the same kind of message.
  const Case cases[] = {
      {"x7\r", "\"X7\" is not a choice: type a number of the list, a program such as P20, or Q."},
      {"P12\r", "VNPY12 is not installed here."},
      {"16\r", "VNPY16 is not installed here."},
      {"P05\r", "VNPY05 is not installed here."},
  };
  // VNPY0402 missing: its programs are not listed, built or not.
  installed_groups = {"VNPY0802"};
  for (const Case& c : cases) {
    terminal_.output.clear();
    EXPECT_EQ(run(std::string(c.keys) + "q\r"), kLauncherQuit) << c.keys;
    std::string screen = last_screen();
    EXPECT_NE(screen.find(c.message), std::string::npos) << c.keys << "\n" << screen;
    EXPECT_NE(screen.find(kPrompt), std::string::npos) << c.keys << "\n" << screen;
    EXPECT_TRUE(started.empty()) << c.keys;
  }
}

TEST_F(ChooserRun, AnEmptyAnswerAsksAgainKeepingTheNotice) {
  // Neither the empty line nor the one of blanks may remove the notice. The check reads the last
  // screen because the first one shows the notice in any case.
  EXPECT_EQ(run("\r  \rQ\r", kMainMenuNotice), kLauncherQuit);
  EXPECT_NE(last_screen().find(kMainMenuNotice), std::string::npos) << last_screen();
}

TEST_F(ChooserRun, AGroupFileThatFailsToStartIsToldAndTheListStays) {
  start_error = EACCES;
  EXPECT_EQ(run("P20\rQ\r"), kLauncherQuit);
  EXPECT_EQ(started, std::vector<std::string>{"VNPY0802|VNPY2002.OVR"});
  std::string screen = last_screen();
  EXPECT_NE(screen.find("VNPY0802 cannot be started: Permission denied"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("VNPY20  Quick Edit"), std::string::npos) << screen;
}

// The keys are written as several literals because a hex escape takes in every hex digit after it:
// "\x08" followed directly by "2" would be read as one longer escape.
TEST_F(ChooserRun, BackspaceAndFunctionKeysDoNotLeaveBytesInTheAnswer) {
  // Q typed over, then F1 and an arrow key between the digits.
  EXPECT_EQ(run("Q\x7f"
                "2\x08"
                "\x1bOP"
                "2\x1b[A"
                "0\r"
                "q\r"),
            kLauncherQuit);
  // Q is erased by 0x7f and the first 2 by 0x08, the two codes for Backspace, which leaves 2 and
  // 0. A letter left over from F1 or the arrow key would make the answer something other than 20,
  // and nothing would start.
  EXPECT_EQ(started, std::vector<std::string>{"VNPY0802|VNPY2002.OVR"});
}

TEST_F(ChooserRun, AnAnswerIsCutAtItsLengthAndEchoed) {
  EXPECT_EQ(run(std::string(40, 'x') + "\rq\r"), kLauncherQuit);
  std::string twenty(20, 'x');
  EXPECT_NE(terminal_.output.find(twenty + "\r\n"), std::string::npos);
  // The echo is in small letters and the message in capitals, so a run of 21 small x can only come
  // from echoing past the limit of 20.
  EXPECT_EQ(terminal_.output.find(twenty + "x"), std::string::npos);
  EXPECT_NE(last_screen().find("\"" + std::string(20, 'X') + "\" is not a choice"),
            std::string::npos)
      << last_screen();
}

TEST_F(ChooserRun, F1ShowsTheHelpAndKeepsWhatWasTyped) {
  // F1 as xterm, a VT220 and the Linux console send it, between "2" and "0".
  for (const char* f1 : {"\x1bOP", "\x1b[11~", "\x1b[[A"}) {
    started.clear();
    terminal_.output.clear();
    EXPECT_EQ(run(std::string("2") + f1 + "0\rQ\r"), kLauncherQuit);
    EXPECT_NE(terminal_.output.find("F1 Help"), std::string::npos) << terminal_.output;
    EXPECT_EQ(started, std::vector<std::string>{"VNPY0802|VNPY2002.OVR"});
  }
}

TEST_F(ChooserRun, AProgramItStartsIsMarkedToComeBackToTheList) {
  // Both variables start in the state opposite to the one expected, so the checks below can pass
  // only if the run itself changed them.
  set_env_value(kChainVariable, kChainReturn);
  set_env_value(kLauncherListVariable, nullptr);
  EXPECT_EQ(run("P20\rQ\r"), kLauncherQuit);
  ASSERT_NE(env_value(kLauncherListVariable), nullptr);
  EXPECT_EQ(env_value(kChainVariable), nullptr);
  // The environment belongs to the whole test process, so the mark is removed here to keep it from
  // later tests.
  set_env_value(kLauncherListVariable, nullptr);
}

TEST(LauncherChooser, AMenuNotInstalledIsToldOnlyWhenAskedFor) {
  struct Case {
    const char* chain;
    const char* list;
    NotInstalledAnswer answer;
  };
  // The list mark matters only on a return from a program: with it the list comes back without a
  // notice, without it control goes to the shell. Any other chain value, set or not, is treated as
  // a request for the menu and gets the notice.
  const Case cases[] = {
      {nullptr, nullptr, NotInstalledAnswer::kListWithNotice},
      {kChainAsked, nullptr, NotInstalledAnswer::kListWithNotice},
      {kChainAsked, "1", NotInstalledAnswer::kListWithNotice},
      {kChainReturn, "1", NotInstalledAnswer::kList},
      {kChainReturn, nullptr, NotInstalledAnswer::kBackToTheShell},
      {"something else", nullptr, NotInstalledAnswer::kListWithNotice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(not_installed_answer(c.chain, c.list), c.answer)
        << (c.chain ? c.chain : "(none)") << " " << (c.list ? c.list : "(none)");
  }
}

TEST_F(ChooserRun, EndOfInputEndsAsAHangUp) {
  // The input ends once in the middle of an answer and once after a lone Escape. The 2 must not be
  // taken as entered, and the Escape must not leave the chooser waiting for the rest of a key
  // sequence.
  EXPECT_EQ(run("2"), kLauncherTerminalGone);
  EXPECT_EQ(run("\x1b"), kLauncherTerminalGone);
  EXPECT_TRUE(started.empty());
}

// The launcher of a demo installation as vninstall makes it.
class LauncherEndToEnd : public InstalledPrograms {
 protected:
  static PtyOptions options(std::vector<std::string> args) {
    return program_options("VNTRAC", std::move(args));
  }

  // A null notice means that none is checked for, not that its absence is checked; tests that need
  // the absence search the output themselves. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  static void expect_chooser(PtySession& s, const char* notice) {
    ASSERT_TRUE(s.wait_for_text(kPrompt)) << s.screen_dump();
    EXPECT_EQ(s.row_text(0), kHeading) << s.screen_dump();
    EXPECT_TRUE(s.wait_for_text(quick_edit_number() + "  VNPY20  Quick Edit")) << s.screen_dump();
    if (notice) {
      EXPECT_TRUE(s.wait_for_text(notice)) << s.screen_dump();
    }
  }

  // Quick Edit's number in the list of every built program.
  static std::string quick_edit_number() {
    // Counts the built programs up to and including VNPY20. The result is right only while both
    // group files are installed, since the list leaves out the programs of one that is not.
    int n = 0;
    for (const ResidentProgram& p : resident_programs) {
      if (p.built) ++n;
      if (std::string(p.program_name) == "VNPY20") break;
    }
    return std::to_string(n);
  }

  static void enter_quick_edit(PtySession& s) {
    s.send(quick_edit_number() + "\r");
    // Waiting for the menu row makes sure that the keys a test sends next are read by Quick Edit
    // and not by the chooser.
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kQuickEditMenu)) << s.screen_dump();
    EXPECT_NE(s.row_text(0).find("Quick Edit"), std::string::npos) << s.screen_dump();
    EXPECT_NE(s.row_text(0).find("Ver.VNPY20:02.01"), std::string::npos) << s.screen_dump();
  }
};

TEST_F(LauncherEndToEnd, TheProductMenuNotInstalledShowsTheChooser) {
  PtySession s(options({"VNPY0002.EXE", "VNPY0002.OVR"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  expect_chooser(s, kProductMenuNotice);
  EXPECT_TRUE(s.terminal_is_raw());
  s.send("q\r");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

// The launcher's own name as the group file counts as no group file at all, so it gives the plain
// list. VNTRA.EXE, one letter shorter, is the main menu and gets a notice.
TEST_F(LauncherEndToEnd, WithoutAGroupFileTheChooserShowsNoNotice) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"VNTRAC.EXE", "VNTRA.OVR"}}) {
    PtySession s(options(args));
    ASSERT_TRUE(s.started()) << s.start_error();
    expect_chooser(s, nullptr);
    EXPECT_EQ(s.output().find("not installed"), std::string::npos) << s.screen_dump();
    s.send("Q\r");
    EXPECT_EQ(s.wait_for_exit(), 0);
  }
}

TEST_F(LauncherEndToEnd, BadInputIsToldAndAskedAgain) {
  PtySession s(options({"VNTRA.EXE", "VNTRA.OVR"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  expect_chooser(s, kMainMenuNotice);
  s.send("abc\r");
  EXPECT_TRUE(s.wait_for_text("\"ABC\" is not a choice")) << s.screen_dump();
  s.send("P05\r");
  EXPECT_TRUE(s.wait_for_text("VNPY05 is not installed here.")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text(kPrompt)) << s.screen_dump();
  s.send("Q\r");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

// Leaving a program for its menu, which the demo does not have, lands in
// the list without a word about the menu; a menu the user asks for by name
// is told of.
TEST_F(LauncherEndToEnd, LeavingQuickEditLandsBackInTheChooser) {
  struct Case {
    const char* what;
    const char* keys;
    const char* notice;  // null: none
  };
  // All cases run in one session, so each needs the one before it to have come back to the list.
  // The letters after \x1a are not hex digits, so the escape ends before them and the literal need
  // not be split.
  const Case cases[] = {
      {"Ctrl-Z, Module menu", "\x1am", nullptr},
      {"Ctrl-Z, Product menu", "\x1aP", nullptr},
      {"Q at the menu", "Q\r", nullptr},
      {"P00 at the menu", "P00\r", kProductMenuNotice},
      {"PVNPY at the menu", "PVNPY\r", kProductMenuNotice},
  };
  PtySession s(options({"UTIL0002.EXE", "UTIL0202.OVR"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  expect_chooser(s, "UTIL0002 is not installed here.");
  for (const Case& c : cases) {
    enter_quick_edit(s);
    // The notice about UTIL0002 is already in the output from the start of the session. The search
    // for "not installed" therefore begins at this mark and sees only what was written after the
    // keys.
    const size_t before = s.output().size();
    s.send(c.keys);
    ASSERT_TRUE(s.wait_for_text(kHeading)) << c.what << "\n" << s.screen_dump();
    expect_chooser(s, c.notice);
    if (c.notice == nullptr) {
      EXPECT_EQ(s.output().find("not installed", before), std::string::npos) << c.what << "\n"
                                                                             << s.screen_dump();
    }
  }
  s.send("q\r");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

// A group file started by hand from a shell, as the README shows: leaving
// its program goes back to the shell, through a program of the other group
// file too; a menu asked for by name still shows the list.
TEST_F(LauncherEndToEnd, AGroupFileStartedByHandGoesBackToTheShell) {
  struct Case {
    const char* what;
    const char* keys;
  };
  const Case cases[] = {
      {"Q at the menu", "Q\r"},
      {"Ctrl-Z, Module menu", "\x1aM"},
      {"Ctrl-Z, Product menu", "\x1ap"},
      {"Ctrl-Z, Quit", "\x1aq"},
  };
  for (const Case& c : cases) {
    PtyOptions o = options({});
    // Starts the group file directly with its program file name, without the launcher and so
    // without the mark that a program came from the list.
    o.argv = {progs() + "VNPY0802", "VNPY2002.OVR"};
    PtySession s(o);
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kQuickEditMenu)) << s.screen_dump();
    s.send(c.keys);
    EXPECT_EQ(s.wait_for_exit(), 0) << c.what << "\n" << s.screen_dump();
    EXPECT_EQ(s.output().find(kHeading), std::string::npos) << c.what << "\n" << s.screen_dump();
    EXPECT_FALSE(s.terminal_is_raw()) << c.what;
  }
  {
    PtyOptions o = options({});
    o.argv = {progs() + "VNPY0802", "VNPY2002.OVR"};
    PtySession s(o);
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kQuickEditMenu)) << s.screen_dump();
    s.send("P12\r");
    // The version line has to be awaited before the menu: Quick Edit's own menu also begins with
    // "Select- Quit", so waiting for that row alone could be met by the old screen, and Q would go
    // to the wrong program.
    ASSERT_TRUE(s.wait_for_row_text(0, "Ver.VNPY12")) << s.screen_dump();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Select- Quit")) << s.screen_dump();
    s.send("Q\r");
    EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
    EXPECT_EQ(s.output().find(kHeading), std::string::npos) << s.screen_dump();
  }
  PtyOptions o = options({});
  o.argv = {progs() + "VNPY0802", "VNPY2002.OVR"};
  PtySession s(o);
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kQuickEditMenu)) << s.screen_dump();
  s.send("P00\r");
  expect_chooser(s, kProductMenuNotice);
  // Chosen from the list, a program comes back to it.
  enter_quick_edit(s);
  s.send("Q\r");
  // The program was chosen from the list this time, so the same Q that ended the process in the
  // first cases now brings the list back.
  expect_chooser(s, nullptr);
  s.send("q\r");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

TEST_F(LauncherEndToEnd, F1InTheListGivesHelpAndKeepsWhatWasTyped) {
  PtySession s(options({}));
  ASSERT_TRUE(s.started()) << s.start_error();
  expect_chooser(s, nullptr);
  const std::string number = quick_edit_number();
  // Types all digits but the last, asks for help, then types the last one. If the number has a
  // single digit, this first part is empty and the whole number follows the help.
  s.send(number.substr(0, number.size() - 1));
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("F1 Help")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("its code (P20, VNPY20), then Enter")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("M or P (or Q at its menu) comes back to this list"))
      << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text(kPrompt)) << s.screen_dump();
  s.send(number.substr(number.size() - 1) + "\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kQuickEditMenu)) << s.screen_dump();
  // Ctrl-Z and Quit ends the process even for a program chosen from the list; only the menu
  // choices and Q at the menu go back to it.
  s.send("\x1aq");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

TEST_F(LauncherEndToEnd, AMissingGroupFileOfThePackageIsAnInstallationFault) {
  fs::path lone = scratch() / "lone";
  fs::create_directories(lone);
  // The launcher is copied alone into its own directory and gets no APROGS, so the group file in
  // progs/ is not among the places it looks. For a group file of the package it must end with an
  // error status instead of showing the list.
  fs::copy_file(pty_bin("VNTRAC"), lone / "VNTRAC", fs::copy_options::overwrite_existing);
  PtyOptions o = options({"VNPY0802.EXE", "VNPY2002.OVR"});
  o.argv[0] = (lone / "VNTRAC").string();
  o.env = {};
  PtySession s(o);
  ASSERT_TRUE(s.started()) << s.start_error();
  EXPECT_TRUE(s.wait_for_text("VNTRAC: cannot start VNPY0802.EXE: No such file or directory"))
      << s.screen_dump();
  EXPECT_EQ(s.wait_for_exit(), kLauncherStartFailed);
}

// Each listed program must be one its group file runs, and each left out one
// it does not: the table follows the entry routines of the group files.
TEST_F(LauncherEndToEnd, TheListFollowsTheGroupFilesEntryRoutines) {
  for (const ResidentProgram& p : resident_programs) {
    PtyOptions o = options({});
    o.argv = {progs() + group_file_name(p), program_file_name(p)};
    PtySession s(o);
    ASSERT_TRUE(s.started()) << s.start_error();
    // A wrong built flag fails in either direction: a program listed but not in its group file
    // never shows its version, and one that runs but is not listed never shows the overlay error.
    if (p.built) {
      EXPECT_TRUE(s.wait_for_row_text(0, std::string("Ver.") + p.program_name))
          << p.program_name << " is listed as built\n"
          << s.screen_dump();
      EXPECT_TRUE(s.wait_for_row_text(0, p.title)) << s.screen_dump();
    } else {
      EXPECT_TRUE(s.wait_for_text("Error in loading overlay -" + program_file_name(p)))
          << p.program_name << " runs: set built in resident_programs\n"
          << s.screen_dump();
    }
  }
}

// A group file that records how it was started, beside a copy of the
// launcher.
TEST_F(LauncherEndToEnd, TheChosenGroupFileGetsItsNameAndTheProgramFileName) {
  fs::path here = scratch() / "recording";
  fs::create_directories(here);
  fs::copy_file(pty_bin("VNTRAC"), here / "VNTRAC", fs::copy_options::overwrite_existing);
  for (const char* group : {"VNPY0402", "VNPY0802"}) {
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before it is run; Linux refuses to execute a file that is still open for writing. The script
    // writes its own name, its first argument and the number of arguments.
    std::ofstream(here / group) << "#!/bin/sh\necho \"$(basename \"$0\")|$1|$#\" > "
                                << (here / "started.txt").string() << "\n";
    // A file made through a stream has no execute permission, so it is added here. Both group
    // files are made because quick_edit_number counts the programs of both.
    fs::permissions(here / group, fs::perms::owner_all);
  }
  for (const std::string& answer :
       {quick_edit_number(), std::string("P20"), std::string("vnpy20")}) {
    // Removes the record of the answer before, which would otherwise let a start that wrote
    // nothing pass.
    fs::remove(here / "started.txt");
    PtyOptions o = options({"VNPY0002.EXE", "VNPY0002.OVR"});
    o.argv[0] = (here / "VNTRAC").string();
    o.env = {};
    PtySession s(o);
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_text(kPrompt)) << s.screen_dump();
    s.send(answer + "\r");
    // The record is read only after the exit, when the script has finished writing. The final 1 in
    // the expected line shows that the program file name is the only argument passed.
    EXPECT_EQ(s.wait_for_exit(), 0) << answer;
    std::ifstream in(here / "started.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "VNPY0802|VNPY2002.OVR|1") << answer;
  }
}

}  // namespace

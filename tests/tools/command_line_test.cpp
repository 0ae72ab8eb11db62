// vninstall, vndata and the benchmark programs as a user runs them: exit
// statuses, what they print and where, and the manual pages beside them;
// and the reading of a command line against a program's table.
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records/data_file_header.h"
#include "services/big_endian.h"
#include "tests/support/tool_run.h"
#include "tests/tools/install_fixture.h"

namespace {

using Outcome = ToolRun;

// The quotes keep a path with blanks together as one word when the shell reads the command line.
std::string bin(const char* name) { return std::string("'") + VN_BIN_DIR + "/" + name + "'"; }
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Standard output and standard error of one command line, apart.
struct Streams {
  int status = -1;
  std::string out;
  std::string err;
};

// run_command hands back a single text, so standard error is sent to a scratch file inside the
// parentheses and read from there afterwards. The status is still that of the program, because a
// redirection does not change it.
Streams run_apart(const std::string& command_line) {
  const fs::path err_file = scratch_dir("stderr.txt");
  ToolRun out = run_command("(" + command_line + " 2>" + quoted(err_file) + ")");
  Streams s;
  s.status = out.status;
  s.out = out.out;
  s.err = file_text(err_file);
  fs::remove(err_file);
  return s;
}

// The benchmark programs, by the sources of bench/.
std::vector<std::string> benchmark_programs() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(VN_SOURCE_DIR) / "bench")) {
    const std::string stem = e.path().stem().string();
    // The stem must be longer than the suffix, so a file called just _bench.cpp is passed over.
    if (e.path().extension() == ".cpp" && stem.size() > 6 &&
        stem.compare(stem.size() - 6, 6, "_bench") == 0)
      names.push_back(stem);
  }
  // A directory iterator gives no particular order; sorting keeps the order of the runs, and of
  // their failures, the same everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandLine, EveryToolAnswersHelpVersionAndAWrongArgumentAsLinuxToolsDo) {
  std::vector<std::string> programs = {"vninstall", "vndata"};
  const std::vector<std::string> benches = benchmark_programs();
  // An empty list would let the test pass without looking at a single benchmark, for example after
  // the folder was moved.
  ASSERT_FALSE(benches.empty());
  for (const std::string& b : benches) {
    // The names come from the sources, but a build may leave the benchmarks out, so only those
    // with a program in the build are run.
    if (fs::exists(fs::path(VN_BIN_DIR) / b)) programs.push_back(b);
  }
  for (const std::string& name : programs) {
    const std::string program = bin(name.c_str());
    for (const char* help : {" --help", " -h"}) {
      Streams h = run_apart(program + help);
      EXPECT_EQ(h.status, 0) << name << help << "\n" << h.err;
      // rfind with position 0 can match only at the very start, which makes it a test for a
      // prefix.
      EXPECT_EQ(h.out.rfind("usage: " + name, 0), 0u) << name << "\n" << h.out;
      EXPECT_NE(h.out.find("--version"), std::string::npos) << name << "\n" << h.out;
      EXPECT_EQ(h.err, "") << name;
    }
    Streams v = run_apart(program + " --version");
    EXPECT_EQ(v.status, 0) << name;
    EXPECT_EQ(v.out, name + " (payroll package) release 02\n") << name;
    EXPECT_EQ(v.err, "") << name;
    // An option no program has, and a word no program takes.
    for (const char* wrong : {" --no-such-option", " --help=yes"}) {
      Streams w = run_apart(program + wrong);
      EXPECT_EQ(w.status, 2) << name << wrong << "\n" << w.out;
      // Complaints must stay out of standard output, where a script would take them for data.
      EXPECT_EQ(w.out, "") << name << wrong;
      EXPECT_NE(w.err.find(name + ": "), std::string::npos) << name << wrong << "\n" << w.err;
      EXPECT_NE(w.err.find("Try '" + name + " --help'"), std::string::npos) << w.err;
    }
  }
}

// The words a manual page holds, with roff's escapes of '-' and of the
// fonts taken out.
std::string manual_text(const std::string& name) {
  const fs::path page = fs::path(VN_BIN_DIR).parent_path() / "share/man/man1" / (name + ".1");
  std::string text = file_text(page);
  // Roff writes a literal hyphen as \-, so an option stands in the page as \-\-tsv and would not
  // be found under the name the help prints.
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  return text;
}

// Every command and option that --help names has its entry in the manual
// page the build installs, so that the page cannot fall behind the program.
TEST(CommandLine, TheManualPagesNameEveryCommandAndOptionOfTheHelp) {
  for (const char* name : {"vndata", "vninstall"}) {
    const std::string help = run_command(bin(name) + " --help 2>/dev/null").out;
    const std::string page = manual_text(name);
    ASSERT_NE(page, "") << name << ": no manual page in the build";
    std::set<std::string> options;
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i)
      options.insert(i->str());
    // Guards the loop below: if the program failed to run, its help would be empty and there would
    // be no option to miss.
    EXPECT_GT(options.size(), 3u) << help;
    for (const std::string& o : options) {
      // An entry is a line that starts with .B or .BI and the option. The blank or line end
      // required after it keeps a longer option with the same beginning from passing for it.
      EXPECT_TRUE(std::regex_search(page, std::regex("\n\\.BI? " + o + "( |\n)")))
          << name << ".1 has no entry for " << o;
    }
    std::istringstream lines(help);
    bool in_commands = false;
    int commands = 0;
    // Commands are read from the help's layout: they follow the line "commands:" up to the next
    // empty line, each indented by exactly two blanks. Deeper indented lines continue a
    // description and are skipped. From "  dump DIR" the name is cut at the blank in column 6,
    // which leaves "dump". Changing that layout in the help means changing this loop.
    for (std::string line; std::getline(lines, line);) {
      if (line == "commands:") {
        in_commands = true;
        continue;
      }
      if (line.empty()) in_commands = false;
      if (!in_commands || line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
      const std::string command = line.substr(2, line.find(' ', 2) - 2);
      ++commands;
      EXPECT_NE(page.find("\n.TP\n.B " + command + "\n"), std::string::npos)
          << name << ".1 has no entry for the command " << command;
      EXPECT_NE(page.find("\n.B " + std::string(name) + " " + command + "\n"), std::string::npos)
          << name << ".1 has no synopsis of " << command;
    }
    // Only vndata is known to have commands. The lower bound shows that the loop above really
    // recognised them and did not just find nothing to check.
    if (std::string(name) == "vndata") {
      EXPECT_GE(commands, 7) << help;
    }
  }
}

// A small program's table, for reading command lines against it.
int ran_with(const ParsedArguments&) { return 7; }

// The two commands differ where the reader has to decide something: show takes one operand or
// more, mend exactly two. --company needs a value and goes with both, while --tsv has a null value
// name, so it is a plain switch, and goes with show alone.
const ToolTable kSample = {
    "sample",
    "A program of two commands.",
    {
        {"show", "DIR [N ...]", 1, kAnyOperandCount, "shows", ran_with},
        {"mend", "DIR FILE", 2, 2, "mends", ran_with},
    },
    {
        {"--company", "CC", "the company", "show mend"},
        {"--tsv", nullptr, "tabs", "show"},
    },
};

struct Reading {
  ArgumentsOutcome outcome;
  ParsedArguments parsed;
  std::string out, err;
};

// Builds an argument list like the one main receives, with the program's name first and a null
// pointer last that the count leaves out. The pointers lead into argv_words, so all words must be
// in place before they are taken; a later insertion could move the strings.
Reading read_line(const std::vector<std::string>& words) {
  std::vector<std::string> argv_words = {"sample"};
  argv_words.insert(argv_words.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : argv_words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Reading r;
  std::ostringstream out, err;
  r.outcome = parse_arguments(kSample, static_cast<int>(argv_words.size()), argv.data(), r.parsed,
                              out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A repeated option keeps its last value, so 02 followed by 05 gives 05. A word such as -5 is an
// operand despite its dash, and after "--" so is --tsv. An option that was not given reads as an
// empty value, the same as --company= with nothing behind it; value() alone cannot tell these
// apart.
TEST(CommandLineReading, TakesOptionsAnywhereInBothFormsAndKeepsTheRestAsOperands) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> operands;
    std::string company;
    bool tsv;
  };
  const Case cases[] = {
      {{"show", "d", "--company", "02"}, {"d"}, "02", false},
      {{"show", "--company=03", "d", "4"}, {"d", "4"}, "03", false},
      {{"show", "--tsv", "d", "-5"}, {"d", "-5"}, "", true},
      {{"show", "d", "--", "--tsv"}, {"d", "--tsv"}, "", false},
      {{"show", "d", "--company", "02", "--company", "05"}, {"d"}, "05", false},
      {{"mend", "d", "f", "--company="}, {"d", "f"}, "", false},
  };
  for (const Case& c : cases) {
    Reading r = read_line(c.words);
    ASSERT_TRUE(r.outcome.run) << c.words[1] << "\n" << r.err;
    EXPECT_EQ(r.parsed.operands, c.operands) << c.words[1];
    EXPECT_EQ(r.parsed.value("--company"), c.company) << c.words[1];
    EXPECT_EQ(r.parsed.has("--tsv"), c.tsv) << c.words[1];
    EXPECT_EQ(r.err, "");
  }
}

// Status 2 stands for a wrong command line, as against 1 for a command that ran and failed. A
// refused line must also leave standard output empty.
TEST(CommandLineReading, AWrongLineIsToldOnStandardErrorWithStatusTwo) {
  struct Case {
    std::vector<std::string> words;
    const char* said;
  };
  const Case cases[] = {
      {{}, "usage: sample show DIR [N ...] [--company CC] [--tsv]\n"},
      {{"frob", "d"}, "sample: no command frob\n"},
      {{"--tsv", "show", "d"}, "sample: a command comes first, not --tsv\n"},
      {{"show", "d", "--colour"}, "sample: unknown option --colour\n"},
      {{"mend", "d", "f", "--tsv"}, "sample: mend takes no --tsv (it goes with show)\n"},
      {{"show", "d", "--tsv=1"}, "sample: --tsv takes no value\n"},
      {{"show", "d", "--company"}, "sample: --company needs a value CC\n"},
      {{"mend", "d"}, "sample: mend needs DIR FILE\n"},
      {{"mend", "d", "f", "g"}, "sample: too many words: g\n"},
  };
  for (const Case& c : cases) {
    Reading r = read_line(c.words);
    const std::string line = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_FALSE(r.outcome.run) << line;
    EXPECT_EQ(r.outcome.exit_status, 2) << line;
    EXPECT_EQ(r.out, "") << line;
    // Only a part is looked for, because the usage can follow the message in the same text.
    EXPECT_NE(r.err.find(c.said), std::string::npos) << line << "\n" << r.err;
  }
  // The usage after a wrong line of a known command is that command's.
  Reading mend = read_line({"mend", "d"});
  // With mend known, showing the lines of show as well would bury the one the user needs.
  EXPECT_EQ(mend.err.find("sample show"), std::string::npos) << mend.err;
}

// The second and third lines hold an unknown option and an unknown command, which would give
// status 2 by themselves. Help has to be looked for before such errors are reported.
TEST(CommandLineReading, HelpAndVersionWinWhereverTheyStand) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--help"}, {"mend", "--colour", "-h"}, {"frob", "--help"}}) {
    Reading r = read_line(words);
    EXPECT_FALSE(r.outcome.run);
    EXPECT_EQ(r.outcome.exit_status, 0);
    EXPECT_EQ(r.out, tool_help(kSample));
    EXPECT_EQ(r.err, "");
  }
  Reading v = read_line({"show", "--version"});
  EXPECT_EQ(v.outcome.exit_status, 0);
  EXPECT_EQ(v.out, "sample (payroll package) release 02\n");
  // After "--" they are words like any other.
  Reading after = read_line({"show", "d", "--", "--help"});
  EXPECT_TRUE(after.outcome.run);
}

// The 7 comes from ran_with and is neither success nor the status of a wrong line, so it can only
// arrive here if the routine was called and its status passed on.
TEST(CommandLineReading, RunToolCallsTheCommandsRoutine) {
  std::vector<std::string> words = {"sample", "mend", "d", "f"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::ostringstream out, err;
  EXPECT_EQ(run_tool(kSample, 4, argv.data(), out, err), 7);
}

// Stricter than the C library's strtoll, which skips leading blanks, accepts a plus sign and stops
// quietly at a letter. 4294967295 needs more than 32 bits, and the last text is too long even for
// 64.
TEST(CommandLineReading, WholeNumbersAreWholeAndWithinTheirBounds) {
  struct Case {
    const char* text;
    long long low, high;
    bool ok;
    long long value;
  };
  const Case cases[] = {
      {"13", 1, 99, true, 13},
      {"0", 0, 5, true, 0},
      {"-3", -5, 5, true, -3},
      {"-3", 0, 5, false, 0},
      {"100", 1, 99, false, 0},
      {"", 1, 99, false, 0},
      {"12x", 1, 99, false, 0},
      {" 12", 1, 99, false, 0},
      {"+12", 1, 99, false, 0},
      {"4294967295", 0, 4294967295LL, true, 4294967295LL},
      {"99999999999999999999", 0, 5, false, 0},
  };
  for (const Case& c : cases) {
    long long value = 0;
    EXPECT_EQ(whole_number(c.text, c.low, c.high, value), c.ok) << c.text;
    // After a refusal the value is not looked at, so callers should rely on the result alone.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// The lines fail for different reasons: no arguments, a number that is no number, one out of
// bounds, an unknown option or command, and missing operands.
TEST(CommandLine, WrongArgumentsGiveTheUsageAndStatusTwo) {
  fs::path dir = scratch_dir("cli_args");
  const std::string cases[] = {
      bin("vninstall"),
      bin("vninstall") + " " + quoted(dir) + " --employees x",
      bin("vninstall") + " " + quoted(dir) + " --employees 2000001",
      bin("vninstall") + " " + quoted(dir) + " --capacity 0",
      bin("vninstall") + " " + quoted(dir) + " --colour",
      bin("vndata"),
      bin("vndata") + " frobnicate " + quoted(dir),
      bin("vndata") + " dump " + quoted(dir),
      bin("vndata") + " dump " + quoted(dir) + " VNPY01.DAT",
      bin("vndata") + " index " + quoted(dir) + " 100",
      bin("vndata") + " source " + quoted(dir),
  };
  for (const std::string& c : cases) {
    Outcome r = run_command(c);
    EXPECT_EQ(r.status, 2) << c << "\n" << r.out;
    EXPECT_NE(r.out.find("usage"), std::string::npos) << c << "\n" << r.out;
  }
  // The usage says what FILE is.
  Outcome usage = run_command(bin("vndata"));
  EXPECT_NE(usage.out.find("FILE  a file of the company's catalogue, by its number"),
            std::string::npos)
      << usage.out;
  // scratch_dir only names a path here. That it still does not exist shows that vninstall refused
  // its arguments before creating anything.
  EXPECT_FALSE(fs::exists(dir));
}

// One installation serves the whole test, so the order matters: the reading commands come first,
// then the refused second build, and the damage last, since the data does not check clean
// afterwards.
TEST(CommandLine, BuildsChecksDumpsAndReportsDamage) {
  fs::path dir = scratch_dir("cli");
  Outcome built = run_command(bin("vninstall") + " " + quoted(dir) + " --employees 25 --seed 3");
  // The later steps read this folder, so without a finished build the test stops here.
  ASSERT_EQ(built.status, 0) << built.out;
  Outcome check = run_command(bin("vndata") + " check " + quoted(dir) + " --totals");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("no problems"), std::string::npos) << check.out;

  Outcome dump = run_command(bin("vndata") + " dump " + quoted(dir) + " 1 3 --tsv");
  EXPECT_EQ(dump.status, 0) << dump.out;
  // Record 3 is employee 000003; the line gives the record, group 2, field 16, its type T and the
  // quoted text, parted by tabs.
  EXPECT_NE(dump.out.find("3\t2\t16\tT\t\"000003\"\n"), std::string::npos) << dump.out;
  Outcome missing = run_command(bin("vndata") + " dump " + quoted(dir) + " 1 100000");
  // A record that does not exist is a failure of the command, status 1, and not a wrong command
  // line.
  EXPECT_EQ(missing.status, 1) << missing.out;

  Outcome walk = run_command(bin("vndata") + " index " + quoted(dir) + " 2");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_EQ(walk.out.rfind("\"000001\" -> 1\n", 0), 0u) << walk.out;
  // A file by its name gives what its number gives.
  for (const char* name : {"VNPY0102.DAT", "vnpy0102.dat", "data/VNPY0102.DAT"}) {
    Outcome named = run_command(bin("vndata") + " index " + quoted(dir) + " " + name);
    EXPECT_EQ(named.status, 0) << name << "\n" << named.out;
    EXPECT_EQ(named.out, walk.out) << name;
  }
  Outcome by_name = run_command(bin("vndata") + " dump " + quoted(dir) + " VNPY0101.DAT 3 --tsv");
  EXPECT_EQ(by_name.out, dump.out);
  // A name of another company than --company says is refused.
  Outcome other =
      run_command(bin("vndata") + " dump " + quoted(dir) + " VNPY0201.DAT --company 01");
  EXPECT_EQ(other.status, 2) << other.out;
  EXPECT_NE(other.out.find("is a file of company 02, not of company 01"), std::string::npos)
      << other.out;

  Outcome screens = run_command(bin("vndata") + " source " + quoted(dir) + " screens");
  EXPECT_EQ(screens.status, 0);
  EXPECT_EQ(screens.out.rfind("program 12\nsection 2\n", 0), 0u) << screens.out;

  // A second build into the same folder is refused and changes nothing.
  std::vector<uint8_t> before = file_bytes(dir / "data/VNPY0101.DAT");
  Outcome again = run_command(bin("vninstall") + " " + quoted(dir));
  EXPECT_EQ(again.status, 1) << again.out;
  EXPECT_NE(again.out.find("nothing was written"), std::string::npos) << again.out;
  EXPECT_TRUE(file_bytes(dir / "data/VNPY0101.DAT") == before);

  // The next-line link (the first bytes) of a line in the middle of the
  // file now points far beyond the file.
  std::vector<uint8_t> lines = file_bytes(dir / "data/VNPY0114.DAT");
  // The header holds the capacity in lines, and one more place is added for the header itself. The
  // file size divided by the places gives the length of a place: with a capacity of 99 and 6400
  // bytes that is 64, and the middle line starts at 50 * 64 = 3200. The flip by XOR changes the
  // byte whatever it held.
  const size_t places = get_be32(lines.data() + kHeaderCapacity) + 1;
  lines[places / 2 * (lines.size() / places)] ^= 0x41;
  put_file_bytes(dir / "data/VNPY0114.DAT", lines);
  Outcome damaged = run_command(bin("vndata") + " check " + quoted(dir));
  EXPECT_EQ(damaged.status, 1) << damaged.out;
  EXPECT_NE(damaged.out.find("VNPY0114.DAT"), std::string::npos) << damaged.out;
  fs::remove_all(dir);
}

}  // namespace

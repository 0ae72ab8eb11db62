// Print layouts loaded from the installation's layout files and printed line
// by line to a file destination: what each item puts on the line, the
// shared value slots, labels across, both forms of a loaded layout, and
// what a missing file or layout answers.
#include "reports/print_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/syscall_counts.h"
#include "records/catalogue.h"
#include "records/record_op.h"
#include "reports/print_line.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "screen/screen_format.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "shell/leave_program.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/test_installation.h"

namespace {

const std::string kBlank20 = std::string(20, ' ') + "\r\n";

// Expects `n` lines of `width` blanks, each closed by CR LF; zero lines give an empty string.
std::string blank_lines(int n, int width = 20) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(width, ' ') + "\r\n";
  return s;
}

struct Values {
  char name[16] = "ABCDEFGH";
  double amount = -1234.5;
  int16_t count = 7;
};

// Binds the fields by address: a test that changes `v` afterwards sees the new value on the next
// line printed. `v` therefore has to outlive the printing, and the binding comes after the layout
// is loaded.
void bind_values(Values& v) {
  ASSERT_EQ(bind_field(kModeReport, 2, 1, v.name), 0);
  ASSERT_EQ(bind_field(kModeReport, 2, 2, &v.amount), 0);
  ASSERT_EQ(bind_field(kModeReport, 2, 3, &v.count), 0);
  ASSERT_EQ(bind_field(kModeReport, 3, 1, v.name), 0);
  ASSERT_EQ(bind_field(kModeReport, 4, 1, v.name), 0);
}

// Runs each TEST_P twice, with the layout held in memory (false) and in the low memory form
// (true).
class PrintLayout : public ReportTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    force_low_memory_layouts = GetParam();
  }
  void load(int number) {
    report_output.layout_number = number;
    ASSERT_EQ(load_layout(), 0);
    // A handle of zero or more marks the low memory form, so this proves that the run tests the
    // form it is named after.
    EXPECT_EQ(report_output.layout_handle >= 0, GetParam()) << "the form loaded";
  }
};

TEST_P(PrintLayout, LiteralsAreCutAtTheWidthAndItemsBeyondItAreLeftOut) {
  load(1);
  std::string out = print_to_file([] { (void)print_line(1, 0, kPrintNormal); });
  // The file keeps every line at the full width; the page is filled to its
  // length when the report ends.
  EXPECT_EQ(out, "Header        ABCDEF\r\n" + std::string(20, '-') + "\r\n" + blank_lines(8));
}

TEST_P(PrintLayout, ProgramFieldsOfALineShareTheirSlotAndFitTheWidth) {
  load(1);
  Values v;
  bind_values(v);
  std::string out = print_to_file([&] {
    (void)print_line(2, 0, kPrintNormal);
    // The bound variables change between two prints without a new bind, so the second line must
    // show XY and 5.00.
    std::strcpy(v.name, "XY");
    v.amount = 5;
    (void)print_line(2, 0, kPrintNormal);
    (void)print_line(2, 0, kPrintPattern);
    (void)print_line(2, 0, kPrintNoFields);
    (void)print_line(0, 0, kPrintBlank);
  });
  // A line is 20 columns plus CR LF, so 5 * 22 bytes cover the five calls. ABCDEFGH is cut to 6
  // columns at the left and to 3 at the right, both taken from the same bound name. The amount
  // keeps a column for its sign: a minus follows 1234.50, a blank follows 5.00.
  EXPECT_EQ(out.substr(0, 5 * 22),
            "ABCDEF  1234.50- ABC\r\n"
            "XY         5.00  XY \r\n"
            "XXXXXX XXXXXXXXX XXX\r\n" +
                kBlank20 + kBlank20);
  EXPECT_TRUE(take_conditions().empty());
}

TEST_P(PrintLayout, ARepeatedLineCollectsEveryLabelAcrossBeforeItPrints) {
  load(1);
  Values v;
  bind_values(v);
  std::string before;
  std::string out = print_to_file([&] {
    const char* names[] = {"ONE", "TWO", "THREE"};
    for (const char* n : names) {
      std::strcpy(v.name, n);
      (void)print_line(3, 1, kPrintNormal);
      if (std::strcmp(n, "TWO") == 0) before = std::to_string(report_output.line_counter);
    }
    // The second sub-line is gathered in the same way and needs three calls of its own. Each label
    // takes 7 columns, 21 in all, so the last one loses a column to the width of 20.
    for (int i = 0; i < 3; ++i) (void)print_line(3, 2, kPrintNormal);
    (void)print_line(3, 1, kPrintNormal);
    (void)print_line(3, 1, kPrintNoFields);
    (void)print_line(3, 1, kPrintPattern);
  });
  EXPECT_EQ(before, "0") << "no line before the third label";
  // In the third row each place was filled in a different way: with the value, without fields, and
  // with the pattern. The middle place stays blank.
  EXPECT_EQ(out.substr(0, 3 * 22),
            "ONE    TWO    THREE \r\n"
            "lbl==  lbl==  lbl== \r\n"
            "THREE         XXXXXX\r\n");
}

TEST_P(PrintLayout, DataFieldsPrintTheCurrentRecordOfTheirFile) {
  int master = -1;
  FileRequest requests[] = {{1, 0, 0, &master}, {0, 0, 0, nullptr}};
  ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
  int32_t record = 1;
  ASSERT_EQ(record_op(2, record, master, 'G'), 0) << shown();
  load(1);
  Values v;
  bind_values(v);
  std::string out = print_to_file([] { (void)print_line(4, 0, kPrintNormal); });
  EXPECT_EQ(out.substr(0, 22), "000001 ABCDEF       \r\n") << shown();
  // Any condition reported while printing fails the test and is named by its place and number.
  for (const ShownCondition& c : take_conditions()) ADD_FAILURE() << c.place << "/" << c.number;
}

TEST_P(PrintLayout, LineInfoTellsTheLinesAndLabelsOfALine) {
  load(1);
  int usable = -1, counter = -1, sub_lines = -1, across = -1;
  EXPECT_EQ(line_info(3, &usable, &counter, &sub_lines, &across), 0);
  EXPECT_EQ(usable, 8);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(sub_lines, 2);
  EXPECT_EQ(across, 3);
  EXPECT_EQ(line_info(1, &usable, &counter, &sub_lines, &across), 0);
  EXPECT_EQ(across, 0);
  EXPECT_EQ(line_count(1), 2);
  EXPECT_EQ(line_count(9), 0);
  // Both variables get a value that no line answers, so that the checks below show an unknown line
  // leaves them as they were.
  sub_lines = across = 42;
  EXPECT_EQ(line_info(9, &usable, &counter, &sub_lines, &across), 52);
  EXPECT_EQ(sub_lines, 42);
  EXPECT_EQ(across, 42);
  std::vector<ShownCondition> c = take_conditions();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].place, 67);
  EXPECT_EQ(c[0].number, 52);
}

TEST_P(PrintLayout, ALineWithoutItemsPrintsNothing) {
  load(1);
  // The call succeeds but starts no page, so even the blank lines that fill a page at the end of a
  // report are missing.
  std::string out = print_to_file([] { EXPECT_EQ(print_line(5, 0, kPrintNormal), 0); });
  EXPECT_EQ(out, "");
}

TEST_P(PrintLayout, TheDefaultLayoutsPrintAlikeInBothForms) {
  // The employee list's labels of the default file, over the company's
  // first records: the same bytes whichever form the layout is in.
  int master = -1;
  FileRequest requests[] = {{1, 0, 0, &master}, {0, 0, 0, nullptr}};
  ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
  fs::path saved = company_layouts().string() + ".saved";
  // With the company's own layout file out of the way, load_layout falls back to the default file,
  // which has layouts for program 12.
  fs::rename(company_layouts(), saved);
  run_context.program_number = 12;
  std::string forms[2];
  for (int form = 0; form < 2; ++form) {
    // The loop sets the form itself, overriding the one the fixture chose from the test parameter.
    force_low_memory_layouts = form == 1;
    report_output.layout_number = 2;
    ASSERT_EQ(load_layout(), 0);
    forms[form] = print_to_file([&] {
      for (int32_t rec = 1; rec <= 3; ++rec) {
        for (int sub = 1; sub <= 4; ++sub) {
          int32_t n = rec;
          ASSERT_EQ(record_op(2, n, master, 'G'), 0);
          (void)print_line(1, sub, kPrintNormal);
        }
      }
    });
    release_layout();
  }
  // The installation serves the whole suite, so the company file goes back before the results are
  // compared.
  fs::rename(saved, company_layouts());
  // Two empty outputs would also be equal, so the comparison below needs this check first.
  EXPECT_FALSE(forms[0].empty());
  EXPECT_EQ(forms[0], forms[1]);
}

INSTANTIATE_TEST_SUITE_P(Forms, PrintLayout, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LowMemory" : "InMemory"; });

TEST_F(ReportTest, BothFormsPrintTheSameBytes) {
  std::string forms[2];
  for (int form = 0; form < 2; ++form) {
    force_low_memory_layouts = form == 1;
    report_output.layout_number = 1;
    ASSERT_EQ(load_layout(), 0);
    Values v;
    bind_values(v);
    forms[form] = print_to_file([&] {
      for (int line = 1; line <= 5; ++line) {
        for (int sub = 1; sub <= 2; ++sub) (void)print_line(line, sub, kPrintNormal);
      }
      (void)print_line(2, 0, kPrintPattern);
      // Three pattern labels complete one row across; fewer would leave it waiting.
      for (int i = 0; i < 3; ++i) (void)print_line(3, 1, kPrintPattern);
    });
    release_layout();
  }
  EXPECT_EQ(forms[0], forms[1]);
}

TEST_F(ReportTest, AMissingCompanyFileTakesTheDefaultAndNoFileIsReportedWithItsName) {
  fs::path saved = company_layouts().string() + ".saved";
  fs::rename(company_layouts(), saved);
  run_context.program_number = 12;
  report_output.layout_number = 1;
  EXPECT_EQ(load_layout(), 0);
  char name[kLayoutNameSize];
  EXPECT_EQ(layout_name("VNPY", "01", 2, name), 0);
  EXPECT_STREQ(name, "Mailing Labels");
  release_layout();

  const std::string files = root().string() + "/files/";
  const std::string empty = root().string() + "/nothing/";
  fs::create_directories(empty);
  // AFILES now points to a folder without layout files, so the default is missing as well as the
  // company file. The path ends in a slash because the expected messages join it directly to the
  // file name.
  setenv("AFILES", empty.c_str(), 1);
  EXPECT_EQ(load_layout(), 1);
  EXPECT_EQ(layout_name("VNPY", "01", 1, name), 1);
  // The environment belongs to the whole process, so the old folder is set again before the
  // checks.
  setenv("AFILES", files.c_str(), 1);
  fs::rename(saved, company_layouts());
  std::vector<ShownCondition> c = take_conditions();
  ASSERT_EQ(c.size(), 2u);
  // load_layout reports at place 62 and layout_name at place 52, both naming the default file, the
  // last one tried.
  EXPECT_EQ(c[0].place, 62);
  EXPECT_EQ(c[0].number, 1);
  EXPECT_EQ(c[0].text, empty + "VNPY00PL.DAT");
  EXPECT_EQ(c[1].place, 52);
  EXPECT_EQ(c[1].text, empty + "VNPY00PL.DAT");
}

TEST_F(ReportTest, ALayoutThatIsNotThereIsNoSuccess) {
  struct Case {
    int program;
    // Program 12 has a layout 1 in the default file, as the test before this one loads it. Here
    // the company file exists, so the default is not consulted and the layout counts as absent.
    int layout;
  } cases[] = {{98, 7}, {98, 0}, {12, 1}, {97, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("program " + std::to_string(c.program) + " layout " + std::to_string(c.layout));
    run_context.program_number = static_cast<uint8_t>(c.program);
    report_output.layout_number = c.layout;
    EXPECT_EQ(load_layout(), 55);
    EXPECT_FALSE(report_output.loaded);
    std::vector<ShownCondition> shown = take_conditions();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].place, 62);
    EXPECT_EQ(shown[0].number, 55);
    char name[kLayoutNameSize];
    // Unlike a missing file, a missing layout is answered by layout_name without a condition; one
    // reported here would be counted in the next round.
    EXPECT_EQ(layout_name("VNPY", "01", c.layout, name), 55);
  }
}

TEST_F(ReportTest, TheAuxPortGetsTheReportBetweenTheStationsSequences) {
  // The old console is destroyed before its successor is made, so the two never exist together.
  console_.reset();
  console_ = std::make_unique<ScriptedConsole>(make_terminal_station());
  station_record = make_terminal_station();
  report_output.layout_number = 1;
  ASSERT_EQ(load_layout(), 0);
  // Drops what the console has shown so far, so that the check at the end sees only the report.
  shown();
  report_output.destination = kDestAuxPort;
  (void)start_output();
  (void)print_line(1, 0, kPrintNormal);
  end_prompt();
  close_output();
  // Blank lines go out empty; what the report left of its page is ejected
  // within the sequences again.
  std::string eject;
  // The page has 10 lines and the report used 2, which leaves 8 to eject.
  for (int i = 0; i < 8; ++i) eject += "\r\n";
  EXPECT_EQ(shown(), "\x1b[5iHeader        ABCDEF\r\n" + std::string(20, '-') +
                         "\r\n\x1b[4i\x1b[5i" + eject + "\x1b[4i");
}

// A report to a file goes out in blocks, not a write for each line; the
// bytes are those of the lines.
TEST_F(ReportTest, AReportFileIsWrittenInBlocks) {
  report_output.layout_number = 1;
  ASSERT_EQ(load_layout(), 0);
  Values v;
  bind_values(v);
  std::string expected;
  long writes = 0;
  std::string out = print_to_file([&] {
    // Counting starts inside the body, after the output file is opened, and `writes` is read
    // before the last part block goes out at the close.
    reset_syscall_counts();
    for (int i = 0; i < 10000; ++i) {
      std::snprintf(v.name, sizeof v.name, "N%05d", i);
      (void)print_line(2, 0, kPrintNormal);
    }
    writes = syscall_counts.writes;
  });
  // 10,000 lines of 22 bytes: the full blocks went out while printing,
  // the rest at the end.
  EXPECT_EQ(out.size(), 10000u * 22);
  // 220,000 bytes hold three full blocks of 65,536 and a remainder, so 3 writes are expected. The
  // 10,000 lines fill whole pages of 10, so no blank lines are added.
  EXPECT_EQ(writes, static_cast<long>(out.size() / (64 * 1024)));
  EXPECT_EQ(out.substr(0, 44), "N00000  1234.50- N00\r\nN00001  1234.50- N00\r\n");
}

// A write that fails ends the report where it failed: the half written is
// removed, the message names the file and why, and the program is left as
// after Abort Print.
TEST_F(ReportTest, AFailingWriteEndsTheReportAndLeavesNoHalfOfIt) {
  report_output.layout_number = 1;
  ASSERT_EQ(load_layout(), 0);
  Values v;
  bind_values(v);
  const fs::path out = root() / "FULL.TXT";
  ReportOutput& r = report_output;
  // The output is started by hand here, since the test has to catch the exception that ends the
  // report.
  r.destination = kDestFile;
  std::snprintf(r.output_name, sizeof r.output_name, "%s", out.c_str());
  ASSERT_EQ(start_output(), 0);
  fault_reset_counts();
  // The first write after the reset fails as on a full disk. Three short lines do not fill a
  // block, so the failure arises only when the report is being ended, not in print_line.
  fault_set(FaultKind::kWrite, 1, FaultAction::kEnospc);
  bool left = false;
  try {
    for (const char* n : {"ONE", "TWO", "THREE"}) {
      std::strcpy(v.name, n);
      (void)print_line(2, 0, kPrintNormal);
    }
    end_prompt();
    close_output();
  } catch (const ReturnToDispatcher&) {
    left = true;
  }
  // The fault is removed before the output state is reset, so that it cannot strike a later write.
  fault_clear();
  reset_report_output();
  EXPECT_TRUE(left) << "the report ended as if it were done";
  EXPECT_FALSE(fs::exists(out));
  std::vector<ShownCondition> c = take_conditions();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].place, 66);
  EXPECT_EQ(c[0].number, 71);
  EXPECT_EQ(c[0].text, "the disk is full: " + out.string());
}

TEST_F(ReportTest, ReleasingGivesTheArenaBack) {
  report_output.layout_number = 1;
  for (int form = 0; form < 2; ++form) {
    force_low_memory_layouts = form == 1;
    // Each load must succeed 200 times in each form; an arena that kept a part of every layout
    // would run short on the way.
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(load_layout(), 0);
      release_layout();
    }
  }
  EXPECT_EQ(report_output.layout_handle, -1);
  EXPECT_EQ(report_reference_finder, nullptr);
}

}  // namespace

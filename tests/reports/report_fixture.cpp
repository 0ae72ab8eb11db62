/*
 * Gives the report tests an installation, a scripted console and a way to see what was printed and
 * reported. The installation is built once for a suite, with the compiled test layouts in the
 * company's layout file, while console and report state are renewed for each test. Conditions go
 * through capture_condition into a list which take_conditions hands over and empties.
 * print_to_file runs a test's print calls between start_output and close_output and returns the
 * file's bytes.
 */
#include "tests/reports/report_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dialogs/message.h"
#include "reports/print_layout.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "services/failure_report.h"
#include "services/run_context.h"
#include "tests/support/test_installation.h"
#include "tests/tools/install_fixture.h"
#include "tools/layout_compiler.h"
#include "tools/source_reader.h"

const char kTestLayouts[] = R"(program 98
layout 1 name="Test List" width=30 page=10 bottom=2
line 1 kind="N" lines=2
text sub=1 col=1 "Header"
text sub=1 col=15 "ABCDEFGHIJ"
text sub=1 col=21 "beyond"
rule sub=2 col=1 last=30 char="-"
line 2 kind="N" lines=1
field sub=1 col=1 number=1 source="V" width=6 type="T"
field sub=1 col=8 number=2 source="V" width=9 type="D" format=2
field sub=1 col=18 number=1 source="V" width=6 type="T"
field sub=1 col=21 number=3 source="V" width=4 type="I"
line 3 kind="R" lines=2
repeat count=3 offsets=0,7,14
field sub=1 col=1 number=1 source="V" width=6 type="T"
text sub=2 col=1 "lbl"
rule sub=2 col=4 last=5 char="="
line 4 kind="N" lines=1
field sub=1 col=1 number=16 file=1 rectype=2 width=6 type="T"
field sub=1 col=8 number=1 source="V" width=6 type="T"
line 5 kind="N" lines=3
layout 2 name="Second" width=10 page=5 bottom=0
line 1 kind="N" lines=1
text sub=1 col=1 "Two"
)";

namespace {

std::vector<ShownCondition>* conditions = nullptr;

// Calls with number 0 are not kept, and a null text is stored as an empty one. The number goes
// back to the caller unchanged.
int capture_condition(int place, int number, const char* text) {
  if (conditions != nullptr && number != 0) {
    conditions->push_back({place, number, text == nullptr ? "" : text});
  }
  return number;
}

}  // namespace

fs::path* ReportTest::root_ = nullptr;

void ReportTest::SetUpTestSuite() {
  root_ = new fs::path(scratch_dir("reports"));
  std::string error;
  ASSERT_EQ(build_installation(install_options(*root_, 5), error), 0) << error;
  std::vector<uint8_t> bytes;
  try {
    bytes = compile_layouts(parse_source("test layouts", kTestLayouts));
  } catch (const SourceError& e) {
    FAIL() << e.text();
  }
  // The compiler keeps every item within the width; a layout made by other
  // tools may not, so the first layout's width is narrowed to 20 here.
  for (size_t at = kLayoutRecordSize; at + kLayoutRecordSize <= bytes.size();
       at += kLayoutRecordSize) {
    // Only the record of program 98, layout 1 whose third byte is 0 is changed; its byte 14 is the
    // width. The search starts at the second record.
    if (bytes[at] == 98 && bytes[at + 1] == 1 && bytes[at + 2] == 0) bytes[at + 14] = 20;
  }
  put_file_bytes(company_layouts(), bytes);
  use_installation(*root_);
}

void ReportTest::TearDownTestSuite() {
  fs::remove_all(*root_);
  delete root_;
  root_ = nullptr;
}

void ReportTest::SetUp() {
  console_ = std::make_unique<ScriptedConsole>(make_pc_station());
  message_pending = false;
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.company, "01");
  std::strcpy(run_context.version, "02.00");
  run_context.program_number = 98;
  force_low_memory_layouts = false;
  reset_report_output();
  conditions = new std::vector<ShownCondition>();
  install_failure_reporters({capture_condition, nullptr, nullptr, nullptr, nullptr});
}

void ReportTest::TearDown() {
  // Released before the reset below, while report_output still refers to the loaded layout.
  release_layout();
  reset_report_output();
  force_low_memory_layouts = false;
  // The capturing reporter is taken out before its list is deleted, so that no later condition is
  // pushed into freed memory.
  install_failure_reporters({show_message, nullptr, nullptr, nullptr, nullptr});
  delete conditions;
  conditions = nullptr;
  close_open_files();
  console_.reset();
  message_pending = false;
}

std::string ReportTest::print_to_file(const std::function<void()>& body) {
  // Numbering restarts with each test object, so OUT1.TXT may be left from an earlier test.
  // Opening it with trunc empties it, and the braces close the stream before the report opens the
  // file.
  fs::path out = *root_ / ("OUT" + std::to_string(++output_number_) + ".TXT");
  { std::ofstream create(out, std::ios::binary | std::ios::trunc); }
  ReportOutput& r = report_output;
  r.destination = kDestFile;
  std::snprintf(r.output_name, sizeof r.output_name, "%s", out.c_str());
  r.output_handle = kOutputClosed;
  r.line_counter = 0;
  EXPECT_EQ(start_output(), 0);
  body();
  end_prompt();
  close_output();
  return file_text(out);
}

std::vector<ShownCondition> ReportTest::take_conditions() {
  std::vector<ShownCondition> taken = std::move(*conditions);
  // A vector that has been moved from has no promised content, so it is emptied explicitly.
  conditions->clear();
  return taken;
}

std::string ReportTest::shown() { return take_shown(*console_); }

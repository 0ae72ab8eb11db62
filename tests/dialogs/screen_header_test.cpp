/*
 * Draws the header frame with show_header and compares rows read back through screen_row with
 * exact text, covering company, product label, clear modes and section areas. The fixture fills
 * the global station_record and run_context before each test; a test that changes run_context must
 * call show_header again to see the effect. The screen_formats table pointer is shared as well, so
 * the fixture saves it and puts it back.
 */
#include "dialogs/screen_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/company.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/run_context.h"
#include "tests/support/console_fixture.h"
#include "tests/support/vntest_screen.h"

namespace {

class ScreenHeader : public ::testing::Test {
 protected:
  ScreenHeader() : console_(make_terminal_station()) {
    std::memcpy(station_record.bytes + kStationDate, "12/24/26", 9);
    run_context = RunContext{};
    std::strcpy(run_context.title, "Quick Edit");
    std::strcpy(run_context.prefix, "VNPY");
    std::strcpy(run_context.version, "02.01");
    std::strcpy(run_context.company, "01");
    run_context.program_number = 20;
    // The name carries four trailing blanks; the expected company rule shows it without them,
    // which keeps the row at 30 + 20 + 30 = 80 columns.
    CompanyRecord header = make_company_header("01", "Acme Tools Inc.    ", "Varnetica+ Payroll");
    std::memcpy(run_context.company_header, header.data(), kCompanyRecordSize);
    saved_table_ = screen_formats.table;
  }
  ~ScreenHeader() override { screen_formats.table = saved_table_; }

  ScriptedConsole console_;
  FormatEntry* saved_table_;
};

TEST_F(ScreenHeader, FrameOfAPayrollProgram) {
  show_header(kHeaderClearAndDraw);
  std::string row0 = screen_row(0);
  EXPECT_EQ(row0.substr(0, 25), "Varnetica+ Payroll       ");
  // The version text is 25 characters long, so starting at column 55 it ends exactly at column 80.
  EXPECT_EQ(row0.substr(55), "Ver.VNPY20:02.01 12/24/26");
  // The ten-character title is centred: (80 - 10) / 2 = 35.
  EXPECT_EQ(row0.substr(35, 10), "Quick Edit");
  EXPECT_EQ(screen_row(1), std::string(30, '-') + " 01-Acme Tools Inc. " + std::string(30, '-'));
  EXPECT_EQ(screen_row(21), "-----F1=Help" + std::string(68, '-'));
  EXPECT_EQ(shadow_cell(0, 0, 35) & 0xff, ATTR_TITLE);
  EXPECT_EQ(shadow_cell(0, 0, 0) & 0xff, ATTR_HEADER);
  EXPECT_EQ(product_label(), std::string("Varnetica+ Payroll"));
}

TEST_F(ScreenHeader, ProductLabelOfTheUtilityProducts) {
  // "UTI" shows that part of a product prefix does not match: it gets the Payroll label and no
  // console number.
  const struct {
    const char* prefix;
    const char* label;
    bool console;
  } cases[] = {{"UTIL", "Varnetica+ Premier", true},
               {"VNBT", "Varnetica+ Basic", true},
               {"VNPY", "Varnetica+ Payroll", false},
               {"UTI", "Varnetica+ Payroll", false}};
  for (const auto& c : cases) {
    std::strcpy(run_context.prefix, c.prefix);
    show_header(kHeaderClearAndDraw);
    EXPECT_EQ(screen_row(0).substr(0, std::strlen(c.label)), c.label) << c.prefix;
    EXPECT_EQ(screen_row(1).find("Console:00") == 58, c.console) << c.prefix << screen_row(1);
  }
}

TEST_F(ScreenHeader, NoCompanyNoCompanyRule) {
  const char* none[] = {"00", "  "};
  for (const char* company : none) {
    std::strcpy(run_context.company, company);
    show_header(kHeaderClearAndDraw);
    EXPECT_EQ(screen_row(1), std::string(80, '-')) << "'" << company << "'";
  }
}

TEST_F(ScreenHeader, ModesClearRedrawOrOnlyClear) {
  reset_screen();
  put_text(10, 3, 0, "keep me");
  show_header(kHeaderRedraw);
  EXPECT_EQ(screen_row(10), "   keep me");
  EXPECT_NE(screen_row(0), "");
  show_header(kHeaderClearOnly);
  EXPECT_EQ(screen_row(10), "");
  EXPECT_EQ(screen_row(0), "");
  put_text(10, 3, 0, "gone");
  show_header(kHeaderClearAndDraw);
  EXPECT_EQ(screen_row(10), "");
  EXPECT_NE(screen_row(0), "");
}

TEST_F(ScreenHeader, SectionAreaIsBlanked) {
  FormatEntry table[3];
  // The entry's own column is 30 and its kAreaRightColumn byte is 10, so the larger column comes
  // first. Columns 10 to 30 inclusive are blanked, which is 21 blanks, on rows 4 and 5.
  table[0] = make_entry(2, kKindArea, 4, 30);
  set_entry_byte(table[0], kAreaBottomRow, 5);
  set_entry_byte(table[0], kAreaRightColumn, 10);
  table[1] = make_entry(3, kKindText, 4, 0);
  fill_end_marker(table[2]);
  screen_formats.table = table;
  reset_screen();
  for (int r = 3; r <= 6; ++r) put_text(r, 0, 0, "%*r", 40, 'x');
  show_header(2);
  EXPECT_EQ(screen_row(3), std::string(40, 'x'));
  EXPECT_EQ(screen_row(4), std::string(10, 'x') + std::string(21, ' ') + std::string(9, 'x'));
  EXPECT_EQ(screen_row(5), std::string(10, 'x') + std::string(21, ' ') + std::string(9, 'x'));
  EXPECT_EQ(screen_row(6), std::string(40, 'x'));
  // Section 3 has a text entry but no area, and section 9 has no entry, so neither call may blank
  // anything.
  show_header(3);
  show_header(9);
  EXPECT_EQ(screen_row(4), std::string(10, 'x') + std::string(21, ' ') + std::string(9, 'x'));
}

}  // namespace

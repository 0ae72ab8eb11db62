/*
 * Checks the payroll program table first as fixed data, then as something to fill in. One test
 * walks the table to its end mark and compares names with groups. The other sets a routine by name
 * in a copy, so payroll_program_table itself is not changed.
 */
#include "payroll/program_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

int returns_zero() { return 0; }

TEST(ProgramTable, PayrollRowsAndGroups) {
  struct Case {
    const char* name;
    const char* group;
  };
  const Case cases[] = {
      {"VNPY00", "00"}, {"VNPY05", "00"}, {"VNPY06", "01"}, {"VNPY09", "01"}, {"VNPY10", "02"},
      {"VNPY11", "02"}, {"VNPY12", "04"}, {"VNPY13", "03"}, {"VNPY14", "03"}, {"VNPY15", "05"},
      {"VNPY16", "04"}, {"VNPY17", "06"}, {"VNPY18", "07"}, {"VNPY19", "08"}, {"VNPY20", "08"},
      {"VNPY21", "08"}, {"VNPY22", "09"}, {"VNPY23", "07"}, {"VNPY24", "07"}, {"VNPY25", "09"},
      {"VNPY26", "09"}, {"VNPY27", "11"}, {"VNPY50", "09"}, {"VNPY51", "06"}, {"VNPY52", "10"},
      {"VNPY55", "10"}, {"VNPY56", "11"}, {"VNPY57", "10"}, {"VNPY58", "11"}};
  // The table ends at the first row with an empty name, which is not counted; the copy in the next
  // test therefore needs kPayrollProgramCount + 1 places.
  int rows = 0;
  while (payroll_program_table[rows].program_name[0]) ++rows;
  EXPECT_EQ(rows, kPayrollProgramCount);
  // Strictly ascending, so two rows with the same name fail here too.
  for (int i = 1; i < rows; ++i)
    EXPECT_LT(std::strcmp(payroll_program_table[i - 1].program_name,
                          payroll_program_table[i].program_name),
              0)
        << "row " << i;
  for (const Case& c : cases) {
    bool found = false;
    for (int i = 0; i < rows; ++i) {
      if (std::strcmp(payroll_program_table[i].program_name, c.name) != 0) continue;
      found = true;
      EXPECT_STREQ(payroll_program_table[i].group_code, c.group) << c.name;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

TEST(ProgramTable, EntryRoutinesAreSetByName) {
  ProgramEntry table[kPayrollProgramCount + 1];
  std::copy(std::begin(payroll_program_table), std::end(payroll_program_table), table);
  EXPECT_TRUE(set_entry_routine(table, "VNPY16", returns_zero));
  EXPECT_FALSE(set_entry_routine(table, "VNPY99", returns_zero));
  // Sixteen rows come before VNPY16, although the cases above list only ten of them.
  EXPECT_EQ(table[16].entry_routine, returns_zero);
  EXPECT_EQ(table[15].entry_routine, nullptr);
}

}  // namespace

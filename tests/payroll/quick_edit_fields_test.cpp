/*
 * Checks the field list of quick edit by calling its lookup functions directly, with no terminal
 * and no company files. The list is looked at three ways: how it divides into pages, what a list
 * number leads to, and which entries hold hours. The expected values are written out as literals,
 * so a changed list has to be changed here too.
 */
#include "payroll/quick_edit_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(QuickEditFields, FivePagesCoverTheListOnce) {
  struct {
    int page;
    int first;
    int last;
    int next;
  } const pages[] = {{1, 1, 18, 2}, {2, 19, 36, 3}, {3, 37, 54, 4}, {4, 55, 72, 5}, {5, 73, 87, 1}};
  // List numbers begin at 1, so slot 0 stays unused and the extra slot makes room for the last
  // entry.
  int seen[kFieldListCount + 1] = {};
  for (const auto& p : pages) {
    EXPECT_EQ(page_first_entry(p.page), p.first) << "page " << p.page;
    EXPECT_EQ(page_last_entry(p.page), p.last) << "page " << p.page;
    EXPECT_EQ(next_page(p.page), p.next) << "page " << p.page;
    for (int n = p.first; n <= p.last; ++n) ++seen[n];
  }
  // A count of 0 would mean a gap between two pages, a count of 2 an overlap.
  for (int n = 1; n <= kFieldListCount; ++n) EXPECT_EQ(seen[n], 1) << "entry " << n;
}

TEST(QuickEditFields, EntriesByListNumber) {
  struct {
    int list_no;
    int field;
    int section;
    const char* label;
  } const cases[] = {
      {0, 0, 0, "                  "},     {1, 16, 7, "Employee Number   "},
      {2, 17, 8, "Employee Name     "},    {47, 73, 24, "Regular Pay Rate  "},
      {27, 53, 28, "Sick Hours Earned "},  {86, 290, 15, "Union Number      "},
      {87, 337, 15, "Pay Per. Start/Day"}, {88, 0, 0, "                  "},
      {-1, 0, 0, "                  "},
  };
  // The numbers 0, 88 and -1 lie outside the list and must give the blank entry, whose label still
  // has its 18 characters.
  for (const auto& c : cases) {
    const EmployeeFieldInfo& e = field_list_entry(c.list_no);
    EXPECT_EQ(e.field, c.field) << "list number " << c.list_no;
    EXPECT_EQ(e.qe_section, c.section) << "list number " << c.list_no;
    EXPECT_STREQ(e.label, c.label) << "list number " << c.list_no;
    EXPECT_EQ(std::strlen(e.label), 18u) << "list number " << c.list_no;
  }
}

TEST(QuickEditFields, HoursEntriesAreTheHoursFields) {
  for (int n = 1; n <= kFieldListCount; ++n) {
    const EmployeeFieldInfo& e = field_list_entry(n);
    EXPECT_EQ(is_hours_entry(n), e.type == 'H') << "list number " << n;
  }
}

}  // namespace

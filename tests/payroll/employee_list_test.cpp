#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "payroll/employee_list_print.h"
#include "tools/layout_compiler.h"
#include "tools/source_reader.h"

namespace {

struct Row {
  std::vector<int32_t> labels;
};

void keep_row(const int32_t* row, int filled, void* context) {
  static_cast<std::vector<Row>*>(context)->push_back({std::vector<int32_t>(row, row + filled)});
}

TEST(EmployeeLabels, EachEmployeeTakesTheNextPlacesOfTheRow) {
  struct Case {
    int across;
    int count;
    std::vector<std::vector<int32_t>> rows;  // the rows printed, the last one left in hand
  };
  const Case cases[] = {
      // Three labels two across: places 1 and 2 of a row and place 1 of the next.
      {2, 3, {{7, 7}, {7, 8}, {8, 8}}},
      {3, 3, {{7, 7, 7}, {8, 8, 8}}},
      {3, 1, {{7, 8}}},
      {1, 2, {{7}, {7}, {8}, {8}}},
      {2, 0, {{}}},
  };
  for (const Case& c : cases) {
    std::vector<Row> printed;
    int32_t row[kMostLabelsAcross] = {};
    int filled = 0;
    for (int32_t employee : {7, 8}) {
      place_labels(employee, c.count, c.across, row, &filled, keep_row, &printed);
    }
    keep_row(row, filled, &printed);
    ASSERT_EQ(printed.size(), c.rows.size()) << c.across << " across, " << c.count << " each";
    for (size_t i = 0; i < printed.size(); ++i) {
      EXPECT_EQ(printed[i].labels, c.rows[i]) << c.across << " across, row " << i;
    }
  }
}

// The default list layout has every line of the list and places every value
// the list binds, and no program field the list does not bind.
TEST(EmployeeListLayout, TheDefaultListPlacesEveryBoundValue) {
  const std::vector<uint8_t> bytes = compile_layouts(
      read_source(std::string(VN_SOURCE_DIR) + "/install/layouts/employee_list.txt"));
  std::set<std::pair<int, int>> placed;
  std::set<int> lines;
  for (size_t at = kLayoutRecordSize; at + kLayoutRecordSize <= bytes.size();
       at += kLayoutRecordSize) {
    const uint8_t* r = &bytes[at];
    if (r[kDiskLayProgram] != 12 || r[kDiskLayLayout] != 1) continue;
    if (r[kDiskLayType] == kItemHeader && r[kDiskLayLine] != 0) lines.insert(r[kDiskLayLine]);
    if (r[kDiskLayType] == kItemField && r[kLayFieldSource] == 'V') {
      placed.insert({r[kDiskLayLine], r[kLayFieldNumber] * 256 + r[kLayFieldNumber + 1]});
    }
  }
  const ListBinding* bindings = nullptr;
  const int count = list_bindings(&bindings);
  std::set<std::pair<int, int>> bound;
  for (int i = 0; i < count; ++i) bound.insert({bindings[i].line, bindings[i].field});
  EXPECT_EQ(placed, bound);
  for (int line = 1; line <= kListLines; ++line) EXPECT_EQ(lines.count(line), 1u) << line;
}

}  // namespace

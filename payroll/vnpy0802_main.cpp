// The group file VNPY0802: the update transactions (VNPY19), the quick edit
// (VNPY20) and the change values (VNPY21).
#include <algorithm>
#include <iterator>

#include "payroll/change_values.h"
#include "payroll/program_table.h"
#include "payroll/quick_edit.h"
#include "payroll/update_transactions.h"
#include "shell/dispatch.h"

namespace {
constexpr char kOwnFile[] = "VNPY0802.OVR";
ProgramEntry table[kPayrollProgramCount + 1];
}  // namespace

int main(int argc, char** argv) {
  std::copy(std::begin(payroll_program_table), std::end(payroll_program_table), table);
  set_entry_routine(table, "VNPY19", update_transactions);
  set_entry_routine(table, "VNPY20", quick_edit);
  set_entry_routine(table, "VNPY21", change_values_program);
  shell::main(argc, argv, kOwnFile, table);
}

// The group file VNPY0402: the employee information list (VNPY12) and the
// payroll audit (VNPY16).
#include <algorithm>
#include <iterator>

#include "payroll/employee_list.h"
#include "payroll/payroll_audit.h"
#include "payroll/program_table.h"
#include "shell/dispatch.h"

namespace {
constexpr char kOwnFile[] = "VNPY0402.OVR";
ProgramEntry table[kPayrollProgramCount + 1];
}  // namespace

int main(int argc, char** argv) {
  std::copy(std::begin(payroll_program_table), std::end(payroll_program_table), table);
  set_entry_routine(table, "VNPY12", employee_list);
  set_entry_routine(table, "VNPY16", payroll_audit);
  shell::main(argc, argv, kOwnFile, table);
}

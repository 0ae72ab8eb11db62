// The group file VNPY0402: the employee information list (VNPY12) and the
// payroll audit (VNPY16).
#include <algorithm>
#include <iterator>

#include "payroll/program_table.h"
#include "shell/dispatch.h"

namespace {
constexpr char kOwnFile[] = "VNPY0402.OVR";
ProgramEntry table[kPayrollProgramCount + 1];
}  // namespace

int main(int argc, char** argv) {
  std::copy(std::begin(payroll_program_table), std::end(payroll_program_table), table);
  shell::main(argc, argv, kOwnFile, table);
}

/*
 * Keeps the fixed list of program names with their two-character codes, and lets a caller fill
 * entry routines into a writable copy of it.
 */
#include "payroll/program_table.h"

#include <cstring>

// The size is fixed by kPayrollProgramCount, so the count must grow with each added row. The
// closing row's empty name is what ends the search in set_entry_routine.
const ProgramEntry payroll_program_table[kPayrollProgramCount + 1] = {
    {"VNPY00", nullptr, "00"}, {"VNPY01", nullptr, "00"}, {"VNPY02", nullptr, "00"},
    {"VNPY03", nullptr, "00"}, {"VNPY04", nullptr, "00"}, {"VNPY05", nullptr, "00"},
    {"VNPY06", nullptr, "01"}, {"VNPY07", nullptr, "01"}, {"VNPY08", nullptr, "01"},
    {"VNPY09", nullptr, "01"}, {"VNPY10", nullptr, "02"}, {"VNPY11", nullptr, "02"},
    {"VNPY12", nullptr, "04"}, {"VNPY13", nullptr, "03"}, {"VNPY14", nullptr, "03"},
    {"VNPY15", nullptr, "05"}, {"VNPY16", nullptr, "04"}, {"VNPY17", nullptr, "06"},
    {"VNPY18", nullptr, "07"}, {"VNPY19", nullptr, "08"}, {"VNPY20", nullptr, "08"},
    {"VNPY21", nullptr, "08"}, {"VNPY22", nullptr, "09"}, {"VNPY23", nullptr, "07"},
    {"VNPY24", nullptr, "07"}, {"VNPY25", nullptr, "09"}, {"VNPY26", nullptr, "09"},
    {"VNPY27", nullptr, "11"}, {"VNPY50", nullptr, "09"}, {"VNPY51", nullptr, "06"},
    {"VNPY52", nullptr, "10"}, {"VNPY53", nullptr, "10"}, {"VNPY54", nullptr, "10"},
    {"VNPY55", nullptr, "10"}, {"VNPY56", nullptr, "11"}, {"VNPY57", nullptr, "10"},
    {"VNPY58", nullptr, "11"}, {"", nullptr, ""},
};

bool set_entry_routine(ProgramEntry* table, const char* name, int (*entry)()) {
  // The null test must come before the look at the first character. A null name ends the table
  // just as an empty one does.
  for (ProgramEntry* row = table; row->program_name && row->program_name[0]; ++row) {
    if (std::strcmp(row->program_name, name) == 0) {
      // Only the first row with the name is changed.
      row->entry_routine = entry;
      return true;
    }
  }
  return false;
}

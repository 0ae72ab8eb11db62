#pragma once
// The employees of the list or the labels: a key range over the chosen
// employee index, and the selection tests of each employee in it.
#include <cstdint>

#include "payroll/employee_list.h"
#include "payroll/run_progress.h"
#include "records/key_index.h"

struct EmployeeScan {
  int employees = -1;  // the employee master
  int index = -1;      // the index scanned: file sequence + 1
  int key_length = 0;
  uint8_t key[kMaxKeyLength] = {};       // the current key: the low key at the start
  uint8_t high_key[kMaxKeyLength] = {};  // the last key in range
  RunProgress* progress = nullptr;       // counts each employee read, when given
};

// Builds the key range of `selection` over index file sequence + 1 (1 to
// 3): the low key from the first values with record number 0 over a record
// buffer of blanks and zeros, the high key from the last values with record
// number 2147483647 over a buffer of bytes FF. The employee master's record
// buffer is left with the high key's values. Returns 0 or the error of the
// key building, already reported.
int start_employee_scan(EmployeeScan& scan, const ListSelection& selection,
                        const EmployeeListFiles& files);

// Reads the next employee of the range that `selection` takes into the
// employee master's record buffer. Returns its record number, 0 at the end
// of the range, or minus an error already reported.
int32_t next_selected_employee(EmployeeScan& scan, const ListSelection& selection);

// Whether the employee in the record buffer of `employees` passes the
// selection: number, name, department and classifications within their
// ranges (bounds included, texts compared byte by byte), and a status A, I
// or C whose flag is Y.
bool employee_selected(const ListSelection& selection, int employees);

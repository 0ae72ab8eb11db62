#pragma once
// Turns a failure of the run-time library or of the system into a framework
// error number (services/file_op.h).
//
// The run-time error numbers are the Linux errno values (EDEADLOCK is
// EDEADLK); the extended error code stands for the DOS or network code and
// is 0 on Linux unless the platform reports one.
#include <string>

#include "services/status.h"

// The run-time library's last error number, and the last extended error.
extern int run_time_error;
extern int extended_error;

// Operation `op` (0..7, 13) failed with `error_number`: the first table by
// error number when it is not negative, then the second by the extended
// error code; neither: the failure is kept in last_system_failure and
// handed to the unexplained-error report (op 13 has no rows and gives 11
// without either), then 11.
Status map_error(int op, int error_number);

// The last failure the tables did not explain (op -1: none). The caller
// that reports the 11 it gave knows the file, which the system's answer
// alone does not name.
struct SystemFailure {
  int op = -1;
  int error_number = 0;
};
extern SystemFailure last_system_failure;

// What the report of an 11 says about `file`: "VNPY0101.DAT, writing:
// Input/output error" for the last unexplained failure,
// which is then forgotten; the file's name alone when there is none.
std::string describe_system_failure(const char* file);

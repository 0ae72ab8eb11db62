#pragma once
// Turns a failure of the run-time library or of the system into a framework
// error number (services/file_op.h).
//
// The run-time error numbers are the Linux errno values (EDEADLOCK is
// EDEADLK); the extended error code stands for the DOS or network code and
// is 0 on Linux unless the platform reports one.

// The run-time library's last error number, and the last extended error.
extern int run_time_error;
extern int extended_error;

// Operation `op` (0..7, 13) failed with `error_number`: the first table by
// error number when it is not negative, then the second by the extended
// error code; neither: the unexplained-error report (op 13 has no rows and
// gives 11 without it), then 11.
int map_error(int op, int error_number);

#pragma once
// The report of a system error that the error tables do not explain.

// "\nUnknown Error:Function Code:%d: errno:%d:", " doserrno:%d:" and
// "\nTouch RTN:", then waits for one key.
void report_unexplained_error(int op, int error_number);

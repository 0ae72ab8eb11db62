#pragma once
// The system log (syslog) of the machine, where a line written stays out of
// reach of the accounts that run the programs.

// Writes `line` to the system log as an informational message of the
// "vnpayroll" identity. Nothing is said when there is no system log.
void system_log_line(const char* line);

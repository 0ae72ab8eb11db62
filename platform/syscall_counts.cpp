/*
 * Holds the process-wide call counters and sets them back to zero.
 */
#include "platform/syscall_counts.h"

SyscallCounts syscall_counts = {};

void reset_syscall_counts() { syscall_counts = {}; }

#pragma once
// Counts of the Linux calls the platform makes for files and locks, by
// kind, for the benchmarks.

struct SyscallCounts {
  long opens;
  long closes;
  long reads;
  long writes;
  long lock_calls;  // F_OFD_SETLK, taking or releasing
  long lock_tests;  // F_OFD_GETLK
  long seeks;
  long syncs;         // fdatasync
  long map_calls;     // fstat, mmap and munmap of read mappings
  long mapped_reads;   // reads served from a mapping: copies, not calls
  long mapped_writes;  // writes into a mapping (journals, their marker): copies
};

extern SyscallCounts syscall_counts;

void reset_syscall_counts();

#pragma once
// Replacing the process by another program (the launcher).

// Restores the terminal, sets ignored signals back to their defaults and
// replaces the process by `path` with `argv` (null-terminated; argv[0] is
// the program's own name). A path ending in ".EXE" names the executable of
// that name without ".EXE"; a path without '/' is taken from the current
// directory. Returns only on failure, with the errno value
// (ENOMEM: not enough memory).
int replace_process(const char* path, char* const argv[]);

// The directory of the running executable, ending with '/' ("" when it
// cannot be told).
const char* own_directory();

// For tests: replace_process fails with `error` without trying (0 restores
// the real call).
void set_replace_process_failure(int error);

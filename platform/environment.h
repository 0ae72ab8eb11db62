#pragma once
// Environment variables and the DOS version the platform answers.

// The value of `name`, or null when it is unset.
const char* env_value(const char* name);

// The DOS version: 3.30 on Linux.
void dos_version(int* major, int* minor);

// For tests: answer another version (major -1 restores the real answer).
void set_dos_version_for_test(int major, int minor);

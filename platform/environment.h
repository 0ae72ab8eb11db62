#pragma once
// Environment variables and the DOS version the platform answers.

// The value of `name`, or null when it is unset.
const char* env_value(const char* name);

// Sets `name` to `value` for this process and the programs it starts; a
// null value removes it.
void set_env_value(const char* name, const char* value);

// The DOS version: 3.30 on Linux.
void dos_version(int* major, int* minor);

// For tests: answer another version (major -1 restores the real answer).
void set_dos_version_for_test(int major, int minor);

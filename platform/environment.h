#pragma once
// Environment variables and the DOS version the platform answers.

// The value of `name`, or null when it is unset.
const char* env_value(const char* name);

// Sets `name` to `value` for this process and the programs it starts; a
// null value removes it.
void set_env_value(const char* name, const char* value);

// Whether the terminal wants a plain screen, ASCII lines and no colour:
// TERM is "dumb", NO_COLOR is set (and not empty), or the locale's
// character set (the first of LC_ALL, LC_CTYPE and LANG that is set) is not
// UTF-8, the C locale included.
bool plain_screen_wanted();

// The DOS version: 3.30 on Linux.
void dos_version(int* major, int* minor);

// For tests: answer another version (major -1 restores the real answer).
void set_dos_version_for_test(int major, int minor);

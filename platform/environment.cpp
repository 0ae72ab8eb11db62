/*
 * Reads and changes the process environment directly on each call, keeping no copy, and answers a
 * DOS version from constants unless a test has stored another one.
 */
#include "platform/environment.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr int kLinuxDosMajor = 3;
constexpr int kLinuxDosMinor = 30;
int test_major = -1;
int test_minor = 0;
}  // namespace

const char* env_value(const char* name) { return std::getenv(name); }

void set_env_value(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

bool plain_screen_wanted() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return true;
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') return true;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* locale = std::getenv(name);
    if (locale == nullptr || *locale == '\0') continue;
    // "en_US.UTF-8", "C.utf8": the character set's name in any case, with
    // or without its dash.
    std::string set;
    for (const char* p = locale; *p; ++p)
      if (*p != '-') set += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    // The first non-empty variable decides alone: LC_ALL=C answers true even when LANG is
    // en_US.UTF-8, which by itself becomes EN_US.UTF8 and answers false.
    return set.find("UTF8") == std::string::npos;
  }
  return true;
}

void dos_version(int* major, int* minor) {
  // The major number alone selects the override, so a negative one brings the constants back and
  // the stored minor is then ignored.
  if (test_major >= 0) {
    *major = test_major;
    *minor = test_minor;
    return;
  }
  *major = kLinuxDosMajor;
  *minor = kLinuxDosMinor;
}

void set_dos_version_for_test(int major, int minor) {
  test_major = major;
  test_minor = minor;
}

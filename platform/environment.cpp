#include "platform/environment.h"

#include <cstdlib>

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

void dos_version(int* major, int* minor) {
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

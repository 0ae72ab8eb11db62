#include "shell/system_check.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/os_probes.h"
#include "platform/printer_port.h"
#include "screen/console.h"
#include "screen/window_table.h"
#include "services/file_op.h"
#include "services/lock_table.h"
#include "text/format.h"

namespace {

constexpr int kMinMajor = 3;
constexpr int kMinMinor = 10;
constexpr char kPathSeparator = '/';
constexpr int kNetWareProbes = 4;

constexpr int kVector7F = 0x7f;
constexpr int kVector67 = 0x67;
constexpr int kConcurrentDos62 = 0x62;
constexpr int kConcurrentDos30 = 0x30;

// The framework is linked whole into every program (CMakeLists.txt), so the
// services reach the check and the console from their first call on.
[[maybe_unused]] const bool kInstalled =
    (install_system_routines({system_check, open_console, flush_output}), true);

}  // namespace

int detect_os() {
  int answered = netware_probe_count();
  int seg7f = interrupt_vector_segment(kVector7F);
  int seg67 = interrupt_vector_segment(kVector67);
  if (seg7f == seg67 && seg7f != 0) return kOsVector7F;
  if (answered == kNetWareProbes) return kOsNetWare;
  int version = 0;
  if (!concurrent_dos_version(&version)) return kOsPlainDos;
  if (version == kConcurrentDos62 || version == kConcurrentDos30) return kOsConcurrentDos;
  print_text("\nConcurrent DOS Version 6.2 (286) and Version 3.0 (386), or greater, is");
  print_text("\nrequired to run Varnetica+ Premier.");
  print_text("\nExiting to Operating System.\n");
  end_program(0);
}

namespace {

// Ends the program for the variable `name`; `why`, when given, says what is
// wrong with a value that names a directory.
[[noreturn]] void refuse_variable(const char* name, const char* why) {
  print_text("\n\nInvalid Environment Variable \"%s\".", name);
  if (why) print_text("\n%s", why);
  print_text("\nPlease correct and re-try.");
  print_text("\nExiting to Operating System.\n");
  end_program(0);
}

}  // namespace

void check_env_directory(const char* name) {
  const char* value = env_value(name);
  if (!value) return;
  // Every name is built by appending a file name to the value: a value
  // without the separator would name other files, a longer one would not
  // fit the names the system builds.
  const size_t length = std::strlen(value);
  if (length > kMaxDirectoryLength) {
    refuse_variable(name, "It is longer than the 79 characters a directory may have.");
  }
  if (length > 0 && value[length - 1] != kPathSeparator) {
    refuse_variable(name, "A directory ends with '/'.");
  }
  char probe[kPathNameSize];
  format_text(probe, "%sQ2YXTF%2d.TMP", value, console_number());
  int handle = -1;
  if (file_create(probe, kModeExclusive, &handle) != kFopOk) {
    // Only tidies up before the end: the directory has failed already.
    static_cast<void>(file_delete(probe));
    refuse_variable(name, nullptr);
  }
  (void)file_close(handle);  // a probe: it holds nothing
  // A probe left behind does no harm: the next check's create truncates it.
  static_cast<void>(file_delete(probe));
}

void system_check() {
  if (system_checked) return;
  system_checked = true;
  int major = 0, minor = 0;
  dos_version(&major, &minor);
  if (major < kMinMajor || (major == kMinMajor && minor < kMinMinor)) {
    print_text("\nMSDOS Version must be 3.10 or greater.\n");
    print_text("Exiting to Operating System.\n");
    end_program(0);
  }
  std::memset(screen_image, 0, sizeof screen_image);
  clear_lock_table();
  os_type = detect_os();
  if (const char* forced = env_value("OSTYPE")) os_type = std::atoi(forced);
  dos_close(kDosAuxHandle);
  printer_max = kDefaultPrinterMax;
  if (os_type == kOsNetWare) {
    netware_set_modes();
    printer_max = kNetWarePrinterMax;
  } else if (os_type == kOsVector7F) {
    printer_max = kVector7FPrinterMax;
  }
  // The probe names below carry the console number.
  if (termno_console() == kTermnoInvalid) {
    char why[80];
    format_text(why, "It is the console number, a whole number from 0 to %d.", kConsoleCount - 1);
    refuse_variable("TERMNO", why);
  }
  check_env_directory("AUSER");
  check_env_directory("APROGS");
  check_env_directory("AFILES");
  check_env_directory("AANCHOR");
}

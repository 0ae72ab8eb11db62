// vninstall DIR [--employees N] [--seed S] [--capacity C] [--hours-hmm] [--sources
// FOLDER]
// Builds a complete installation with the demo company 01 in DIR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/install_builder.h"

namespace {

constexpr const char* kUsage =
    "usage: vninstall DIR [--employees N] [--seed S] [--capacity C] [--hours-hmm]\n"
    "                     [--sources FOLDER]\n"
    "  builds an installation with the demo company 01 in DIR (a new or empty folder)\n"
    "  --hours-hmm keeps the company's hours as hours.minutes (7.30 is 7h30)\n";

// Accepts text only when strtol consumes all of it, so 12x and an empty text are refused. out is
// written only on success. A number too large for long comes back as the largest long, which the
// range test refuses as long as high is lower.
bool number_arg(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  InstallOptions options;
  std::error_code ec;
  // On Linux this link leads to the running program even when the shell found it through PATH and
  // argv[0] is a bare name. If it cannot be resolved, argv[0] is taken relative to the current
  // folder.
  fs::path self = fs::canonical(fs::path("/proc/self/exe"), ec);
  if (ec) self = fs::absolute(argv[0], ec);
  const fs::path bin = self.parent_path();
#ifdef VN_INSTALL_SOURCES
  // A default fixed when the program is built; --sources replaces it because the arguments are
  // read afterwards.
  options.source_dir = VN_INSTALL_SOURCES;
#endif
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the value, so the outer loop does not read it again as an argument. When
    // nothing follows the option it ends the program, so callers need no null test.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vninstall: %s needs a value\n%s", what, kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    long v = 0;
    if (a == "--employees") {
      if (!number_arg(value("--employees"), 0, kMaxDemoEmployees, v)) {
        std::fprintf(stderr, "vninstall: --employees takes 0 to %d\n%s", kMaxDemoEmployees, kUsage);
        return 2;
      }
      options.demo.employees = static_cast<int>(v);
    } else if (a == "--seed") {
      if (!number_arg(value("--seed"), 0, 4294967295L, v)) {
        std::fprintf(stderr, "vninstall: --seed takes a number of 0 to 4294967295\n%s", kUsage);
        return 2;
      }
      // The upper limit above is the largest 32-bit unsigned value, so the cast loses nothing.
      options.demo.seed = static_cast<uint32_t>(v);
    } else if (a == "--capacity") {
      if (!number_arg(value("--capacity"), 1, 10000000, v)) {
        std::fprintf(stderr, "vninstall: --capacity takes 1 to 10000000\n%s", kUsage);
        return 2;
      }
      options.demo.capacity = static_cast<int>(v);
    } else if (a == "--hours-hmm") {
      options.demo.hours_hmm = true;
    } else if (a == "--sources") {
      options.source_dir = value("--sources");
    } else if (a == "--help" || a == "-h") {
      // Requested help is a success and goes to standard output; a missing DIR prints the same
      // text to standard error with status 2.
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "vninstall: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else if (options.target.empty()) {
      options.target = a;
    } else {
      std::fprintf(stderr, "vninstall: only one DIR\n%s", kUsage);
      return 2;
    }
  }
  if (options.target.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.source_dir.empty()) {
    std::fprintf(stderr, "vninstall: no sources folder; give --sources FOLDER\n");
    return 2;
  }
  // The group files and the launcher are built beside vninstall; one that is
  // missing is left out with a warning, so the data can be built first.
  for (const char* p : kInstalledPrograms) {
    // With the error code passed in, a path that cannot be examined counts as missing instead of
    // throwing.
    if (fs::exists(bin / p, ec)) {
      options.programs.push_back((bin / p).string());
    } else {
      std::fprintf(stderr, "vninstall: warning: %s not found beside vninstall; progs/ lacks it\n",
                   p);
    }
  }
  std::string error;
  if (build_installation(options, error) != 0) {
    std::fprintf(stderr, "vninstall: %s\nnothing was written\n", error.c_str());
    // Status 1 marks a build that failed, as against 2 for a wrong command line.
    return 1;
  }
  std::printf("installation built in %s\n", options.target.c_str());
  return 0;
}

// vninstall DIR [OPTIONS]: builds a complete installation with the demo
// company 01 in DIR. Its options are the rows of the table below
// (tools/command_line.h reads them); the manual page tools/man/vninstall.1
// says the same at length.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/command_line.h"
#include "tools/install_builder.h"

namespace {

const ToolTable kVninstall = {
    "vninstall",
    "Builds an installation of the payroll package with the demo company 01 in DIR, a new "
    "or empty folder: user/ (configuration, catalogue, company data set), progs/ (links to "
    "the group files and the launcher built beside vninstall), files/ (messages, help, screen "
    "formats, print layouts), data/ (the company's files) and print/.",
    {{nullptr, "DIR", 1, 1, nullptr}},
    {
        {"--employees", "N", "the demo company's employees, 0 to 2000000"},
        {"--seed", "S", "the seed of the demo company's names and figures, 0 to 4294967295"},
        {"--capacity", "C", "record places of the company's files, 1 to 10000000"},
        {"--hours-hmm", nullptr, "keeps the company's hours as hours.minutes (7.30 is 7h30)"},
        {"--sources", "FOLDER", "the readable sources of the installation's files (install/)"},
    },
    "Exit status: 0 built, 1 not built (nothing was written), 2 a wrong argument.\n",
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  ParsedArguments a;
  const ArgumentsOutcome outcome = parse_arguments(kVninstall, argc, argv, a, std::cout, std::cerr);
  if (!outcome.run) return outcome.exit_status;

  InstallOptions options;
  options.target = a.operands[0];
  long long employees = options.demo.employees, seed = options.demo.seed,
            capacity = options.demo.capacity;
  if (!number_option(a, "--employees", 0, kMaxDemoEmployees, employees, std::cerr) ||
      !number_option(a, "--seed", 0, 4294967295LL, seed, std::cerr) ||
      !number_option(a, "--capacity", 1, 10000000, capacity, std::cerr))
    return 2;
  options.demo.employees = static_cast<int>(employees);
  options.demo.seed = static_cast<uint32_t>(seed);
  options.demo.capacity = static_cast<int>(capacity);
  options.demo.hours_hmm = a.has("--hours-hmm");
#ifdef VN_INSTALL_SOURCES
  options.source_dir = VN_INSTALL_SOURCES;
#endif
  if (a.has("--sources")) options.source_dir = a.value("--sources");
  if (options.source_dir.empty())
    return argument_error(kVninstall, "no sources folder; give --sources FOLDER", std::cerr);

  std::error_code ec;
  fs::path self = fs::canonical(fs::path("/proc/self/exe"), ec);
  if (ec) self = fs::absolute(argv[0], ec);
  const fs::path bin = self.parent_path();
  // The group files and the launcher are built beside vninstall; one that is
  // missing is left out with a warning, so the data can be built first.
  for (const char* p : kInstalledPrograms) {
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
    return 1;
  }
  std::printf("installation built in %s\n", options.target.c_str());
  return 0;
}

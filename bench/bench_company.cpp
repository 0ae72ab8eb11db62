/*
 * Turns a benchmark's command line into a BenchArgs, then builds a fresh installation from it and
 * points this process at that installation. Parsing comes first, since the folder and the employee
 * count it settles drive the build. One terminal object, shared by the whole process, answers the
 * prompts and gathers the console text that a failure report prints. The data folder can be copied
 * only once the build has made it.
 */
#include "bench/bench_company.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/terminal.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "tools/command_line.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

// Lives as long as the process: the console keeps writing to it.
AnswerEveryPrompt quiet;

}  // namespace

const std::string& bench_console_output() { return quiet.output; }

BenchArgs parse_bench_args(int argc, char** argv, int default_employees, const char* name,
                           const char* what) {
  BenchArgs args;
  args.employees = default_employees;
  // With a temporary directory of /tmp, the name "vn_audit_bench" gives /tmp/vn_audit_bench.
  args.dir = (fs::temp_directory_path() / name).string();
  const std::string program = fs::path(argv[0]).filename().string();
  const std::string employees_help =
      "the demo company's employees (" + std::to_string(default_employees) + " unless told)";
  const std::string dir_help = "the installation's folder, built anew (" + args.dir + ")";
  // The table is given c_str() pointers, so the strings behind them are named locals that outlive
  // the parse.
  const ToolTable tool = {
      program.c_str(),
      what,
      {{nullptr, "", 0, 0, nullptr}},
      {
          {"--employees", "N", employees_help.c_str()},
          {"--dir", "DIR", dir_help.c_str()},
          {"--keep", nullptr, "leaves the installation in DIR afterwards"},
          {"--hours-hmm", nullptr, "the company keeps its hours as hours.minutes (7.30 is 7h30)"},
      },
  };
  ParsedArguments parsed;
  const ArgumentsOutcome outcome = parse_arguments(tool, argc, argv, parsed, std::cout, std::cerr);
  if (!outcome.run) std::exit(outcome.exit_status);
  long long employees = default_employees;
  // The range is checked before the value is narrowed to int below; without the option the default
  // stays.
  if (!number_option(parsed, "--employees", 1, kMaxDemoEmployees, employees, std::cerr))
    std::exit(2);
  args.employees = static_cast<int>(employees);
  args.dir = parsed.value("--dir", args.dir);
  args.keep = parsed.has("--keep");
  args.hours_hmm = parsed.has("--hours-hmm");
  return args;
}

bool start_bench_company(const BenchArgs& args, const char* name) {
  // Deletes whatever the folder holds, so --dir must name one that can be lost.
  fs::remove_all(args.dir);
  InstallOptions options;
  options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
  options.target = args.dir;
  options.demo.employees = args.employees;
  options.demo.hours_hmm = args.hours_hmm;
  std::string error;
  if (build_installation(options, error) != 0) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return false;
  }
  // The final 1 replaces values inherited from the shell, which would otherwise lead the run to
  // another installation.
  setenv("AUSER", (args.dir + "/user/").c_str(), 1);
  setenv("AFILES", (args.dir + "/files/").c_str(), 1);
  setenv("APROGS", (args.dir + "/progs/").c_str(), 1);
  system_checked = true;
  set_terminal_device(&quiet);
  static StationRecord station = make_pc_station();
  setup_video(station);
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.company, "01");
  return true;
}

std::string copy_pristine_data(const std::string& dir) {
  const std::filesystem::path pristine = std::filesystem::path(dir) / "pristine";
  // Without an overwrite option the copy throws if a file is already there, so call this once per
  // build.
  std::filesystem::copy(std::filesystem::path(dir) / "data", pristine,
                        std::filesystem::copy_options::recursive);
  return pristine.string();
}

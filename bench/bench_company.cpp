/*
 * Turns a benchmark's command line into settings and the settings into a running demo company. The
 * parsed arguments go to start_bench_company, which wipes the target folder, builds the
 * installation there and then sets the environment variables, the terminal and the run context. A
 * failed build returns before any of those are set here. The one terminal object kept for the
 * whole process also collects the text that bench_console_output hands back.
 */
#include "bench/bench_company.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/terminal.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

// Lives as long as the process: the console keeps writing to it.
AnswerEveryPrompt quiet;

}  // namespace

const std::string& bench_console_output() { return quiet.output; }

BenchArgs parse_bench_args(int argc, char** argv, int default_employees, const char* name) {
  BenchArgs args;
  args.employees = default_employees;
  args.dir = (fs::temp_directory_path() / name).string();
  for (int i = 1; i < argc; ++i) {
    // A flag that takes a value counts only when another argument follows it, and ++i steps over
    // that value. Unknown arguments are skipped in silence.
    if (std::strcmp(argv[i], "--employees") == 0 && i + 1 < argc) {
      args.employees = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      args.dir = argv[++i];
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      args.keep = true;
    }
  }
  return args;
}

bool start_bench_company(const BenchArgs& args, const char* name) {
  fs::remove_all(args.dir);
  InstallOptions options;
  options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
  options.target = args.dir;
  options.demo.employees = args.employees;
  std::string error;
  if (build_installation(options, error) != 0) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return false;
  }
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

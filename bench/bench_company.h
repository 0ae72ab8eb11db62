#pragma once
// The demo company every payroll benchmark runs on: its arguments, the
// installation built for them, and this process set up as a quiet PC
// station of company 01 on it.
#include <string>

#include "tests/support/answer_every_prompt.h"

struct BenchArgs {
  int employees = 0;
  std::string dir;  // the installation's folder, replaced by each run
  bool keep = false;
  bool hours_hmm = false;  // the company keeps its hours as hours.minutes
};

// --employees N, --dir DIR and --keep, with `default_employees` and a
// folder named after `name` in the temporary directory. `what` says what
// the benchmark measures, for --help. --help and --version end the process
// with status 0, a wrong argument with status 2.
BenchArgs parse_bench_args(int argc, char** argv, int default_employees, const char* name,
                           const char* what);

// Builds the demo installation of `args.employees` employees in `args.dir`
// and points AUSER, AFILES and APROGS at it; prompts are answered at once.
// False, with the reason on standard error after `name`, when it cannot.
bool start_bench_company(const BenchArgs& args, const char* name);

// A copy of the company's data folder beside it ("pristine"), for rounds
// that each begin from the data as it was made. Returns the copy's folder.
std::string copy_pristine_data(const std::string& dir);

// What the bench's console has shown, for a failure's report.
const std::string& bench_console_output();

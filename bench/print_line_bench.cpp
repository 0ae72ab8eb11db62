// print_line's cost: the default employee list's detail line (line 2: the
// employee master's fields and a program field, over its physical lines)
// printed for N records of a demo company to a file, with the layout in
// memory and in its low-memory form (read from the layout file as it
// prints); against the floor of the same records read and the same bytes
// written, one write per physical line.
//
//   print_line_bench [--lines N] [--dir D] [--no-low]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "records/catalogue.h"
#include "records/record_op.h"
#include "reports/print_layout.h"
#include "reports/print_line.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "services/system_state.h"
#include "tools/command_line.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

// The demo company is built with this many employees and both timed loops take their record
// numbers modulo it, so a longer run reads the same records again instead of running past the last
// one.
constexpr int kEmployees = 200;
constexpr int kDetailLine = 2;

double seconds_of(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints `lines` detail lines to `path`; returns the seconds taken.
double print_lines(int master, int lines, bool low_memory, const std::string& path) {
  // Set on each call and before load_layout, so that a pass does not inherit the form chosen by
  // the pass before it.
  force_low_memory_layouts = low_memory;
  report_output.layout_number = 1;
  if (load_layout() != 0) std::exit(1);
  // Creates the file or empties an old one, and closes it at once, before the report output is
  // opened on the same path.
  std::ofstream(path, std::ios::trunc);
  report_output.destination = kDestFile;
  std::snprintf(report_output.output_name, sizeof report_output.output_name, "%s", path.c_str());
  char type_word[8] = "Hrly";
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeReport, kDetailLine, 1, type_word);
  // The layout is already loaded here, so loading it is not timed; starting and closing the output
  // are, as the floor times its own open and close.
  const auto start = std::chrono::steady_clock::now();
  (void)start_output();
  for (int i = 0; i < lines; ++i) {
    // Record numbers start at 1: i = 0 gives 1, i = 199 gives 200 and i = 200 gives 1 again.
    int32_t record = i % kEmployees + 1;
    if (record_op(2, record, master, 'G') != 0) std::exit(1);
    (void)print_line(-kDetailLine, 0, kPrintNormal);
  }
  end_prompt();
  close_output();
  const double taken = seconds_of(start);
  // The layout is given up after the clock has stopped, and the next call loads it afresh in its
  // own form.
  release_layout();
  return taken;
}

// Splits a printed file into its physical lines for floor_of to write again. getline drops the
// newline, so it is put back; the binary mode keeps any carriage return, and the rows hold the
// same bytes as the file.
std::vector<std::string> rows_of(const std::string& printed) {
  std::vector<std::string> rows;
  std::ifstream in(printed, std::ios::binary);
  for (std::string row; std::getline(in, row);) rows.push_back(row + "\n");
  return rows;
}

// Takes the time of the bare work behind print_lines: the same record reads in the same order,
// each followed by that record's rows, already formatted in memory. The difference between the two
// times is the cost of formatting and of the report output.
double floor_of(int master, int lines, const std::vector<std::string>& rows,
                const std::string& path) {
  std::ofstream(path, std::ios::trunc);
  char name[kPathNameSize];
  std::snprintf(name, sizeof name, "%s", path.c_str());
  int handle = -1;
  const auto start = std::chrono::steady_clock::now();
  if (file_open(name, kModeExclusive | kModeAppend, &handle) != kFopOk) std::exit(1);
  // Shares the rows evenly, which relies on each record printing the same number of them: 60000
  // rows for 20000 records give 3, and record i starts at row 3 * i. Rows left over by the whole
  // division are not written.
  const size_t per_record = rows.size() / static_cast<size_t>(lines);
  for (int i = 0; i < lines; ++i) {
    int32_t record = i % kEmployees + 1;
    if (record_op(2, record, master, 'G') != 0) std::exit(1);
    for (size_t k = 0; k < per_record; ++k) {
      const std::string& row = rows[static_cast<size_t>(i) * per_record + k];
      if (file_write(reinterpret_cast<const uint8_t*>(row.data()), -1, static_cast<int>(row.size()),
                     handle) != kFopOk) {
        std::exit(1);
      }
    }
  }
  (void)file_close(handle);
  // Read after the close, so that the floor's time covers the same span as the time of
  // print_lines.
  return seconds_of(start);
}

}  // namespace

int main(int argc, char** argv) {
  const ToolTable tool = {
      "print_line_bench",
      "Times the employee list's detail line printed for N records to a file, with the layout "
      "in memory and read from its file as it prints, against the floor of the same records "
      "read and the same bytes written.",
      {{nullptr, "", 0, 0, nullptr}},
      {
          {"--lines", "N", "records printed (20000 unless told)"},
          {"--dir", "DIR",
           "the installation's folder, built anew (print_line_bench in the "
           "temporary folder)"},
          {"--no-low", nullptr, "leaves out the form that reads the layout as it prints"},
      },
  };
  ParsedArguments parsed;
  const ArgumentsOutcome outcome = parse_arguments(tool, argc, argv, parsed, std::cout, std::cerr);
  if (!outcome.run) return outcome.exit_status;
  long long lines_wanted = 20000;
  // At least 1, because floor_of divides by the number of lines; the upper limit fits an int.
  if (!number_option(parsed, "--lines", 1, 100000000, lines_wanted, std::cerr)) return 2;
  const int lines = static_cast<int>(lines_wanted);
  const std::string dir =
      parsed.value("--dir", (fs::temp_directory_path() / "print_line_bench").string());
  const bool low = !parsed.has("--no-low");
  // The installation is built from nothing: whatever the folder held is deleted first, also when
  // it was named with --dir.
  fs::remove_all(dir);
  InstallOptions options;
  options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
  options.target = dir;
  options.demo.employees = kEmployees;
  std::string error;
  if (build_installation(options, error) != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The last argument replaces values the caller's environment already has, so the run is pointed
  // at the folders just built. This comes before the files are opened.
  setenv("AUSER", (dir + "/user/").c_str(), 1);
  setenv("AFILES", (dir + "/files/").c_str(), 1);
  setenv("APROGS", (dir + "/progs/").c_str(), 1);
  system_checked = true;
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.company, "01");
  run_context.program_number = 12;
  reset_report_output();
  int master = -1;
  // The entry with the null pointer ends the list; the one before it has the employee master's
  // handle put into master.
  FileRequest requests[] = {{1, 0, 0, &master}, {0, 0, 0, nullptr}};
  if (open_files("VNPY", "01", requests) != 0) return 1;

  // This pass cannot be left out, as its file supplies the rows for the floor and the line count
  // for the rates.
  const double in_memory = print_lines(master, lines, false, dir + "/MEMORY.TXT");
  const double low_memory = low ? print_lines(master, lines, true, dir + "/LOW.TXT") : 0;
  const std::vector<std::string> rows = rows_of(dir + "/MEMORY.TXT");
  const double floor = floor_of(master, lines, rows, dir + "/FLOOR.TXT");
  const double physical = static_cast<double>(rows.size());
  std::printf("%d records, %.0f physical lines\n", lines, physical);
  for (auto [what, s] : {std::pair{"memory", in_memory}, {"low", low_memory}, {"floor", floor}})
    std::printf("%-7s %8.3f s %10.0f lines/s\n", what, s, physical / s);
  std::printf("memory / floor = %.2f, low / memory = %.2f\n", in_memory / floor,
              low_memory / in_memory);
  fs::remove_all(dir);
  return 0;
}

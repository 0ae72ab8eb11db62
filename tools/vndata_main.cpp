// vndata check DIR [--company CC] [--totals]
// vndata dump DIR FILE [RECORD|N-M|all ...] [--company CC] [--tsv] [--free]
// vndata index DIR FILE [--company CC]
// vndata source DIR screens|layouts
// vndata rebuild DIR FILE [--company CC]
// vndata enlarge DIR FILE PLACES [--company CC]
// vndata log DIR [--company CC] [--employee NUMBER] [--since DATE] [--field N] [--tsv]
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "services/failure_report.h"
#include "tools/change_log_tool.h"
#include "tools/data_tool.h"
#include "tools/file_enlarge.h"
#include "tools/index_rebuild.h"

namespace {

constexpr const char* kUsage =
    "usage: vndata check DIR [--company CC] [--totals]\n"
    "       vndata dump DIR FILE [RECORD|N-M|all ...] [--company CC] [--tsv] [--free]\n"
    "       vndata index DIR FILE [--company CC]\n"
    "       vndata source DIR screens|layouts\n"
    "       vndata rebuild DIR FILE [--company CC]\n"
    "       vndata enlarge DIR FILE PLACES [--company CC]\n"
    "       vndata log DIR [--company CC] [--employee NUMBER] [--since DATE] [--field N] [--tsv]\n"
    "  DIR   an installation folder, as vninstall builds it\n"
    "  FILE  a file of the company's catalogue, by its number (1 is the employee\n"
    "        master, 2 its index by employee number) or by its name (VNPY0101.DAT,\n"
    "        which names company 01 as well)\n"
    "  CC    the company's two-digit code, 01 unless FILE names another\n"
    "  PLACES how many record places to add, a whole number above 0\n"
    "  rebuild builds an index again from its data file, or a data file's header\n"
    "  from its records and then its indexes; check, rebuild and enlarge first put\n"
    "  back the changes that stations left half written\n"
    "  enlarge gives a data or index file PLACES more record places, written as\n"
    "  free records, so that a full file takes new records again; a data file's\n"
    "  indexes get the node places the keys of its new places may need\n"
    "  dump and index show a date as its day number with the calendar's text beside\n"
    "  it (12/31/99 is in the 1900s, 12.31.99 in the 2000s); --tsv gives the number\n"
    "  log shows the company's change log, newest last: who changed which employee\n"
    "  field from what to what, and every run of update, clear and change values\n"
    "  (the parts its units wrote taken together); --employee and --field keep the\n"
    "  field entries of one employee number or field number, --since DATE\n"
    "  (MM.DD.YY, or MM/DD/YY in the 1900s) the entries of that day on. --tsv gives\n"
    "  date, time, console, program, then for a field entry: field, file, record,\n"
    "  employee, field number, label, old and new text; for a run: update, clear or\n"
    "  change, first and last date, headers (employees), lines (fields), done or\n"
    "  ended by message N or not ended, and the run's text\n";

// Digits only, so signs and blanks are refused. The limit of four characters keeps std::stoi from
// throwing for a number out of range. 0012 gives 12, and 0000 is refused by the last test. The
// field may be written even when the result is false, so use it only after true.
bool parse_field_number(const std::string& text, int32_t& field) {
  if (text.empty() || text.size() > 4) return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  field = std::stoi(text);
  return field >= 1;
}

// Returns the exit status for a wrong command line, 2, so that main can print the usage and leave
// in one statement.
int usage() {
  std::cerr << kUsage;
  return 2;
}

// What the record layer reports, which a program shows in a window that
// waits for a key, is a line on standard error here: the tool goes on to
// put back what failed and say so itself.
int report_line(int place, int number, const char* text) {
  // Zero prints nothing. The number goes back to the caller unchanged, and the text may be null or
  // empty, in which case the line ends after the place.
  if (number != 0) {
    std::fprintf(stderr, "vndata: error %d at place %d%s%s\n", number, place,
                 text && *text ? ", " : "", text ? text : "");
  }
  return number;
}

void unexplained_line(int op, int error_number) {
  std::fprintf(stderr, "vndata: file operation %d failed with system error %d\n", op, error_number);
}

}  // namespace

int main(int argc, char** argv) {
  // Done before any command runs, so that failures met while journals are being put back are
  // reported too.
  install_failure_reporters({report_line, nullptr, nullptr, unexplained_line, nullptr});
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const std::string dir = argv[2];
  // What remains after the options are taken out. For commands that work on one file, file_number
  // removes FILE from the front and leaves the rest, such as record ranges or PLACES.
  std::vector<std::string> words;
  std::string company = "01";
  // company_given tells an explicit --company 01 from the default 01; only the explicit one can
  // conflict with the company that FILE names.
  bool company_given = false, tsv = false, free_records = false, totals = false;
  LogOptions log;
  bool log_option = false;
  // Options may stand anywhere after DIR, mixed with the words; the command and DIR have fixed
  // places.
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--employee" || a == "--since" || a == "--field") {
      if (i + 1 >= argc) return usage();
      // The next argument is taken as the value whatever it looks like, even when it starts with a
      // dash.
      const std::string value = argv[++i];
      log_option = true;
      if (a == "--employee") {
        log.employee = value;
      } else if (a == "--since") {
        log.since = parse_log_date(value);
        // A negative result is how parse_log_date refuses a text.
        if (log.since < 0) {
          std::cerr << "vndata: --since takes a date MM.DD.YY (or MM/DD/YY for the 1900s), not \""
                    << value << "\"\n";
          return 2;
        }
      } else {
        int32_t field = 0;
        if (!parse_field_number(value, field)) {
          std::cerr << "vndata: --field takes a field number, 1 to 9999, not \"" << value << "\"\n";
          return 2;
        }
        log.field = field;
      }
    } else if (a == "--company") {
      if (i + 1 >= argc) return usage();
      company = argv[++i];
      company_given = true;
    } else if (a == "--tsv") {
      tsv = true;
    } else if (a == "--free") {
      free_records = true;
    } else if (a == "--totals") {
      totals = true;
    } else if (!a.empty() && a[0] == '-' && a.size() > 1 && !(a[1] >= '0' && a[1] <= '9')) {
      // A lone dash or a dash before a digit does not come here: -5 is kept as a word, and the
      // command decides whether to accept it.
      std::cerr << "vndata: unknown option " << a << '\n';
      return usage();
    } else {
      words.push_back(a);
    }
  }
  // Takes FILE off the front of words and settles the company. It changes both by reference, so
  // callers must run it before they look at the remaining words or copy company into their
  // options. False means FILE is absent or was refused, with the reason already printed in the
  // second case.
  auto file_number = [&](int& file) {
    if (words.empty()) return false;
    // Starts from the chosen company, so that a FILE which names none keeps it.
    std::string named = company, error;
    if (!parse_file_argument(words[0], file, named, error)) {
      std::cerr << "vndata: " << error << '\n';
      return false;
    }
    // With --company 02, VNPY0101.DAT is refused because it belongs to company 01. Without
    // --company, the company in the name simply replaces the default.
    if (company_given && named != company) {
      std::cerr << "vndata: " << words[0] << " is a file of company " << named
                << ", not of company " << company << '\n';
      return false;
    }
    company = named;
    words.erase(words.begin());
    return true;
  };
  // Refused rather than ignored, so that nobody takes the output of another command for a filtered
  // one.
  if (log_option && command != "log") {
    std::cerr << "vndata: --employee, --since and --field belong to vndata log\n";
    return usage();
  }
  if (command == "log") {
    if (!words.empty()) return usage();
    // What a killed station left half written is put back first, so that
    // the log shows what the files hold.
    if (recover_installation_journals(dir, std::cerr, std::cerr) != 0) return 1;
    log.company = company;
    log.machine = tsv;
    // The recovery above was given standard error for both of its streams, which leaves standard
    // output to the log alone; a program reading --tsv depends on that.
    return show_change_log(dir, log, std::cout, std::cerr);
  }
  if (command == "check") {
    if (!words.empty()) return usage();
    // Here the recovery's notes go to standard output, ahead of the check's own report. If
    // recovery fails, no check is made.
    if (recover_installation_journals(dir, std::cout, std::cerr) != 0) return 1;
    CheckOptions options;
    options.company = company;
    options.totals = totals;
    // Any result but 0 becomes 1. An exit status keeps only its low eight bits on POSIX systems,
    // so a result of 256 passed on as it is would look like success.
    return check_company(dir, options, std::cout) == 0 ? 0 : 1;
  }
  if (command == "dump") {
    int file = 0;
    if (!file_number(file)) return usage();
    DumpOptions options;
    options.company = company;
    options.machine = tsv;
    options.free_records = free_records;
    // words now holds only the record selection: for "dump DIR 1 5 10-20" it is 5 and 10-20.
    return dump_records(dir, file, words, options, std::cout, std::cerr);
  }
  if (command == "index") {
    int file = 0;
    // The order matters: file_number must remove FILE first, and only then does an empty list mean
    // that no extra words were given.
    if (!file_number(file) || !words.empty()) return usage();
    return walk_index(dir, file, company, std::cout, std::cerr);
  }
  if (command == "rebuild") {
    int file = 0;
    if (!file_number(file) || !words.empty()) return usage();
    return rebuild_file(dir, file, company, std::cout, std::cerr);
  }
  if (command == "enlarge") {
    int file = 0;
    // After FILE is removed exactly one word must be left: "enlarge DIR 2 500" leaves 500 for
    // parse_places.
    if (!file_number(file) || words.size() != 1) return usage();
    int64_t places = 0;
    if (!parse_places(words[0], places)) {
      std::cerr << "vndata: PLACES is how many record places to add, a whole number above 0, not \""
                << words[0] << "\"\n";
      return 2;
    }
    return enlarge_file(dir, file, company, places, std::cout, std::cerr);
  }
  if (command == "source") {
    if (words.size() != 1) return usage();
    // The word goes on as typed, without file_number, since it names a kind of source and not a
    // file of the catalogue.
    return print_source(dir, words[0], std::cout, std::cerr);
  }
  // Reached when the command is none of those above.
  return usage();
}

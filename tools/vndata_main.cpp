// vndata COMMAND DIR ...: checks, shows and mends the data of an
// installation. Its commands and options are the rows of the tables below
// (tools/command_line.h reads them); the manual page tools/man/vndata.1
// says the same at length.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "services/failure_report.h"
#include "tools/backup_reading.h"
#include "tools/change_log_tool.h"
#include "tools/command_line.h"
#include "tools/company_backup.h"
#include "tools/company_restore.h"
#include "tools/data_tool.h"
#include "tools/file_enlarge.h"
#include "tools/index_rebuild.h"
#include "tools/journal_repair.h"

namespace {

// Shared by the option table and the look-ups, so that the two cannot drift apart in spelling.
constexpr char kCompany[] = "--company";
// Stands in where --company is not given, except in run_restore, which must not assume a company.
constexpr char kDefaultCompany[] = "01";

// What the record layer reports, which a program shows in a window that
// waits for a key, is a line on standard error here: the tool goes on to
// put back what failed and say so itself.
int report_line(int place, int number, const char* text) {
  // Number 0 prints nothing, but is still returned.
  if (number != 0) {
    // The text may be null or empty, and then the line ends after the place: "error 12 at place
    // 3", against "error 12 at place 3, " and the text when there is one.
    std::fprintf(stderr, "vndata: error %d at place %d%s%s\n", number, place,
                 text && *text ? ", " : "", text ? text : "");
  }
  // Handed back unchanged, so the caller goes on with the same number it reported.
  return number;
}

// Has only two numbers to go by and prints them as they are. It returns nothing, so it cannot
// change how the failed operation is handled.
void unexplained_line(int op, int error_number) {
  std::fprintf(stderr, "vndata: file operation %d failed with system error %d\n", op, error_number);
}

// Needs at least one operand, which the smallest counts in kVndata ask for. For verify and restore
// the first operand is the archive, so those two do not use this.
const std::string& dir_of(const ParsedArguments& a) { return a.operands[0]; }

// FILE, the second word, by number or name; a name fixes the company, which
// must then agree with --company. False after saying what is wrong.
bool file_operand(const ParsedArguments& a, int& file, std::string& company) {
  // `company` is set before FILE is read, so on a false return it holds the option's value or the
  // default, not the company of the file name.
  company = a.value(kCompany, kDefaultCompany);
  std::string named = company, error;
  if (!parse_file_argument(a.operands[1], file, named, error)) {
    argument_error(a, error, std::cerr);
    return false;
  }
  // Compared only when --company was really given. Otherwise the default 01 would refuse a name
  // that belongs to company 02, although the user never asked for 01. With --company 02,
  // VNPY0101.DAT is refused.
  if (a.has(kCompany) && named != company) {
    argument_error(a,
                   a.operands[1] + " is a file of company " + named + ", not of company " + company,
                   std::cerr);
    return false;
  }
  // From here on the company in the file name wins over the default.
  company = named;
  return true;
}

// Journals are settled first, so that the check reads the files after interrupted changes have
// been put back or finished.
int run_check(const ParsedArguments& a) {
  // A damaged journal is reported and fails the check, which goes on.
  const int journals = recover_installation_journals(dir_of(a), std::cout, std::cerr);
  CheckOptions options;
  options.company = a.value(kCompany, kDefaultCompany);
  options.totals = a.has("--totals");
  // check_company stands on the left so that it runs whatever the journals gave; with the two
  // sides swapped, a damaged journal would skip the whole check. Both must be 0 for exit status 0.
  return check_company(dir_of(a), options, std::cout) == 0 && journals == 0 ? 0 : 1;
}

// The slot goes on as the text the user typed; nothing is checked here, and the result of
// apply_journal becomes the exit status.
int run_apply_journal(const ParsedArguments& a) {
  return apply_journal(dir_of(a), a.operands[1], std::cout, std::cerr);
}

int run_dump(const ParsedArguments& a) {
  int file = 0;
  DumpOptions options;
  // Fills the company straight into the options. The message is already out when this fails, so
  // only status 2, a wrong argument, is left to return.
  if (!file_operand(a, file, options.company)) return 2;
  options.machine = a.has("--tsv");
  options.free_records = a.has("--free");
  // Everything after DIR and FILE; the table asks for two operands at least, so the range is valid
  // and is empty when no record is named.
  const std::vector<std::string> records(a.operands.begin() + 2, a.operands.end());
  return dump_records(dir_of(a), file, records, options, std::cout, std::cerr);
}

// Takes its company from file_operand, as rebuild and enlarge do, so a file name alone is enough
// to reach another company's index.
int run_index(const ParsedArguments& a) {
  int file = 0;
  std::string company;
  if (!file_operand(a, file, company)) return 2;
  return walk_index(dir_of(a), file, company, std::cout, std::cerr);
}

int run_source(const ParsedArguments& a) {
  const std::string& what = a.operands[1];
  // The word must match exactly, so "Screens" or "layout" is refused before the folder is touched;
  // the result of argument_error serves as the exit status.
  if (what != "screens" && what != "layouts")
    return argument_error(a, "source shows screens or layouts, not \"" + what + "\"", std::cerr);
  return print_source(dir_of(a), what, std::cout, std::cerr);
}

// The arguments are read as for index, but this one writes: a FILE given by number without
// --company means the file of company 01.
int run_rebuild(const ParsedArguments& a) {
  int file = 0;
  std::string company;
  if (!file_operand(a, file, company)) return 2;
  return rebuild_file(dir_of(a), file, company, std::cout, std::cerr);
}

int run_enlarge(const ParsedArguments& a) {
  int file = 0;
  std::string company;
  if (!file_operand(a, file, company)) return 2;
  int64_t places = 0;
  // PLACES is checked before enlarge_file is called, so a wrong number leaves the file as it was.
  // The third operand is there because the table asks for exactly three.
  if (!parse_places(a.operands[2], places))
    return argument_error(a,
                          "PLACES is how many record places to add, a whole number above 0, "
                          "not \"" +
                              a.operands[2] + "\"",
                          std::cerr);
  return enlarge_file(dir_of(a), file, company, places, std::cout, std::cerr);
}

// All options are checked before the journals are settled, so a wrong argument ends the command
// before it has changed a file.
int run_log(const ParsedArguments& a) {
  LogOptions log;
  log.company = a.value(kCompany, kDefaultCompany);
  log.employee = a.value("--employee");
  log.machine = a.has("--tsv");
  if (a.has("--since")) {
    log.since = parse_log_date(a.value("--since"));
    // A negative day is how parse_log_date says that it could not read the date.
    if (log.since < 0)
      return argument_error(a,
                            "--since takes a date MM.DD.YY (or MM/DD/YY for the 1900s), not \"" +
                                a.value("--since") + "\"",
                            std::cerr);
  }
  if (a.has("--field")) {
    long long field = 0;
    if (!whole_number(a.value("--field"), 1, 9999, field))
      return argument_error(
          a, "--field takes a field number, 1 to 9999, not \"" + a.value("--field") + "\"",
          std::cerr);
    // whole_number fills a long long; the limit of 9999 makes the cast to int lose nothing.
    log.field = static_cast<int>(field);
  }
  // What a killed station left half written is put back first, so that
  // the log shows what the files hold.
  if (recover_installation_journals(dir_of(a), std::cerr, std::cerr) != 0) return 1;
  return show_change_log(dir_of(a), log, std::cout, std::cerr);
}

// The operands come as DIR and then ARCHIVE, the reverse of restore.
int run_backup(const ParsedArguments& a) {
  BackupOptions options;
  options.company = a.value(kCompany, kDefaultCompany);
  return backup_company(dir_of(a), a.operands[1], options, std::cout, std::cerr);
}

// The archive comes first and the folder second, so the operands are taken by position and not
// through dir_of.
int run_restore(const ParsedArguments& a) {
  RestoreOptions options;
  // No 01 is put in here: the company is the backup's own unless the user names one, and a default
  // would turn away a backup of company 02.
  options.company = a.value(kCompany, "");
  return restore_company(a.operands[0], a.operands[1], options, std::cout, std::cerr);
}

int run_verify(const ParsedArguments& a) {
  return verify_backup(a.operands[0], "", std::cout, std::cerr);
}

// A command's row gives its name, operands, smallest and largest operand count, help text and
// function. The functions index their operands without checking, so a smallest count must not drop
// below what its function reads: enlarge uses the third operand and needs 3. An option's row ends
// with the commands that take it, so a new command that reads an option must be added there too;
// source, apply-journal and verify are not listed for --company.
const ToolTable kVndata = {
    "vndata",
    "Checks, shows and mends the data of a payroll installation that vninstall built.",
    {
        {"check", "DIR", 1, 1,
         "checks every file of the company: data-file headers against their records, every "
         "index against its data file, the history, transaction and line chains, the change "
         "log; first puts back or finishes the changes that stations were killed writing, and "
         "fails while a station's journal is damaged",
         run_check},
        {"dump", "DIR FILE [RECORD|N-M|all ...]", 2, kAnyOperandCount,
         "prints records of a data file by field number and label (all records in use when no "
         "RECORD is named; record 0 is the control record)",
         run_dump},
        {"index", "DIR FILE", 2, 2, "prints every key of an index in key order with its record",
         run_index},
        {"source", "DIR screens|layouts", 2, 2,
         "prints the screen formats or the print layouts in their source form", run_source},
        {"rebuild", "DIR FILE", 2, 2,
         "builds an index again from its data file, or a data file's header from its records "
         "and then its indexes (and links the chains of the history files and of the "
         "transactions again, taking a damage mark away), while no program has them open",
         run_rebuild},
        {"enlarge", "DIR FILE PLACES", 3, 3,
         "gives a data or index file PLACES more record places, written as free records, so "
         "that a full file takes new records again; a data file's indexes get the node places "
         "the keys of its new places may need",
         run_enlarge},
        {"log", "DIR", 1, 1,
         "shows the company's change log, newest last: who changed which employee field from "
         "what to what, and every run of update, clear and change values (the parts its units "
         "wrote taken together)",
         run_log},
        {"apply-journal", "DIR SLOT", 2, 2,
         "settles a journal that check reports damaged: writes every change of its unit that "
         "can still be read, names those that cannot, and lets the files it names take changes "
         "again",
         run_apply_journal},
        {"backup", "DIR ARCHIVE", 2, 2,
         "copies the company while its stations work, as it stood at one moment between their "
         "changes, checks the copy with the totals and writes it as the tar file ARCHIVE with a "
         "manifest of every file's size and checksum",
         run_backup},
        {"verify", "ARCHIVE", 1, 1,
         "reads a backup whole against its manifest and checks the company it holds, without "
         "restoring it",
         run_verify},
        {"restore", "ARCHIVE DIR", 2, 2,
         "puts the company of a backup in the place of the installation's, all at once, once the "
         "backup is verified and while no program has the company open; the change log says "
         "what was restored from when",
         run_restore},
    },
    {
        {kCompany, "CC",
         "the company's two-digit code, 01 unless FILE names another (restore: the backup's "
         "own, which CC must then be)",
         "check dump index rebuild enlarge log backup restore"},
        {"--totals", nullptr, "also compares the employees' period totals with their history",
         "check"},
        {"--tsv", nullptr,
         "tab-separated lines for other programs; dump gives a date as its day number", "dump log"},
        {"--free", nullptr, "lists the free records too", "dump"},
        {"--employee", "NUMBER", "keeps the field entries of one employee number", "log"},
        {"--since", "DATE", "keeps the entries of that day on (MM.DD.YY, or MM/DD/YY in the 1900s)",
         "log"},
        {"--field", "N", "keeps the field entries of one field number", "log"},
    },
    "  DIR   an installation folder, as vninstall builds it\n"
    "  FILE  a file of the company's catalogue, by its number (1 is the employee\n"
    "        master, 2 its index by employee number) or by its name (VNPY0101.DAT,\n"
    "        which names company 01 as well)\n"
    "  PLACES how many record places to add, a whole number above 0\n"
    "  SLOT  a station journal's two-digit number (UTJRNL04.DAT is 04)\n"
    "  ARCHIVE a backup's tar file; backup needs twice the company's size free\n"
    "        beside it while it runs\n"
    "\n"
    "dump and index show a date as its day number with the calendar's text beside it\n"
    "(12/31/99 is in the 1900s, 12.31.99 in the 2000s).\n"
    "log --tsv gives date, time, console, program, then for a field entry: field,\n"
    "file, record, employee, field number, label, old and new text; for a run:\n"
    "update, clear or change, first and last date, headers (employees), lines\n"
    "(fields), done or ended by message N or not ended, and the run's text; for a\n"
    "restore: restore, the day of the backup's moment twice, its seconds of the day,\n"
    "the files, done, and the archive.\n"
    "\n"
    "Exit status: 0 done (check: no problem found), 1 a problem found or an error,\n"
    "2 a wrong argument.\n",
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before run_tool, so that failures met while a command runs already go to standard
  // error.
  install_failure_reporters({report_line, nullptr, nullptr, unexplained_line, nullptr});
  // The command's result becomes the exit status described at the end of the table.
  return run_tool(kVndata, argc, argv, std::cout, std::cerr);
}

#pragma once
// The data tool behind vndata: prints the records of a company's data files
// by field number and label through its catalogue, walks an index in key
// order, prints screen formats and layouts back in their source form, and
// checks a company's files.
//
// Every routine reads an installation folder DIR as vninstall builds it:
// DIR/user/ holds the catalogue and the path table, which names the folders
// of the data files; DIR/files/ the screen formats and layouts.
#include <ostream>
#include <string>
#include <vector>

struct CheckOptions {
  std::string company = "01";
  bool totals = false;    // also compare the employees' period totals with their history
  int report_limit = 20;  // problems listed per kind before they are only counted
};

// Checks data-file headers against their records, every index's B-tree and
// its keys against the data records, and the history, transaction and line
// chains (links both ways, keys ascending). Prints each problem, one a line,
// and returns how many there were (a catalogue that cannot be read is one).
int check_company(const std::string& dir, const CheckOptions& options, std::ostream& out);

// FILE on the command line: a catalogue number (1 to 99) or a file's name as
// the catalogue names it, "VNPY0101.DAT" (any case, a folder in front
// allowed), whose company then is `company`. Returns false with `error`.
bool parse_file_argument(const std::string& text, int& file, std::string& company,
                         std::string& error);

struct DumpOptions {
  std::string company = "01";
  bool machine = false;       // tab-separated record, group, field, type, value
  bool free_records = false;  // list free records too
};

// Prints records of data file `file` (catalogue number). `records` holds
// "N", "N-M" or "all" (all records in use when empty); record 0 is shown as
// the control record (group 1). Dates show as their day number with the
// calendar's text beside it. Returns 0, or 1 after printing the error.
int dump_records(const std::string& dir, int file, const std::vector<std::string>& records,
                 const DumpOptions& options, std::ostream& out, std::ostream& err);

// Prints every key of index file `file` in key order with its record number.
int walk_index(const std::string& dir, int file, const std::string& company, std::ostream& out,
               std::ostream& err);

// Prints the screen formats ("screens") or the default print layouts
// ("layouts") of an installation in their source form.
int print_source(const std::string& dir, const std::string& what, std::ostream& out,
                 std::ostream& err);

#pragma once
// The data tool's view of a company's change log (payroll file 18): its
// entries shown newest last, and the check of its structure and of the
// running checksum of every record. The file is outside input: whatever
// its bytes, it is read within its size and every fault is reported.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "payroll/change_log_entry.h"

class RecordReader;

struct LogOptions {
  std::string company = "01";
  std::string employee;  // only the field entries of this employee number
  int32_t since = 0;     // only entries of this day number or later
  int field = 0;         // only the field entries of this field number
  bool machine = false;  // tab-separated
};

// A run as shown: the parts that its units wrote, taken together.
struct ShownRun {
  ChangeLogEntry first;  // the first part found (its stamp is the run's start)
  int32_t count1 = 0;    // summed over the parts
  int32_t count2 = 0;
  int parts = 0;
  bool ended = false;  // its last part is in the log
  int status = 0;      // of the last part
};

// Walks the records of the log in `reader` (records of
// kChangeLogRecordSize bytes) in file order, calling `entry` for every
// entry with the record it starts at, and `problem` for every fault of the
// structure: header counts, free or unknown records, a '+' record without
// its run, a checksum that does not follow from the records before.
// Returns the number of problems.
int walk_change_log(RecordReader& reader, const std::string& name,
                    const std::function<void(int32_t, const ChangeLogEntry&)>& entry,
                    const std::function<void(const std::string&)>& problem);

// The log read by `reader` against its anchors (records/log_anchor.h) in
// the anchor file at `anchor_file`: every A and B line must name a record
// the log holds with that checksum, and the log must end where the anchors
// say. Each problem goes to `problem`, prefixed with `name`; returns how
// many there were. A log with entries and no anchors at all (one from
// before the anchors were kept) is a `note`: it is anchored at its next
// entry.
int check_log_anchors(RecordReader& reader, const std::string& name, const std::string& anchor_file,
                      const std::function<void(const std::string&)>& problem,
                      const std::function<void(const std::string&)>& note);

// The anchor file of the change log at `log_path` of the installation in
// `dir`: in AANCHOR when it is set, else in the user folder.
std::string installation_anchor_file(const std::string& dir, const std::string& log_path);

// For a change log that a tool puts in place of the installation's (a
// restore): the log at `staged_log` is to replace the one at `log_path` of
// the installation in `dir`, whose anchors do not say where it ends. Writes
// the anchor file it needs beside the installation's (its lines and a B line
// for where the staged log ends) into *staged, to be renamed to *target in
// the same step as the log. False with `error`.
bool stage_anchors_anew(const std::string& dir, const std::string& log_path,
                        const std::string& staged_log, std::string* staged, std::string* target,
                        std::string& error);

// vndata log: prints the entries of the company's change log that pass the
// options' filters, newest last; the parts of one run are shown as one
// line. A damaged log is shown as far as it can be read, its faults on
// `err`. Returns 0, or 1 after printing the error or the faults.
int show_change_log(const std::string& dir, const LogOptions& options, std::ostream& out,
                    std::ostream& err);

// A date typed as "MM/DD/YY" (the 1900s) or "MM.DD.YY" (the 2000s): its day
// number, or -1 when it is no date of the calendar.
int32_t parse_log_date(const std::string& text);

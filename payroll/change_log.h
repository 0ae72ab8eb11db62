#pragma once
// Writing the company's change log (payroll file 18) from the programs.
// Every entry is written in the unit of work of the change it describes
// (records/journal.h), after the change itself: after a crash both are in
// the files or neither is. The log's header lock is the last lock a unit
// takes, and it is held only until the unit ends, so consoles that save at
// once take turns at the log without waiting for each other's other locks.
#include <cstdint>
#include <string>

#include "payroll/change_log_entry.h"

struct FieldDesc;

constexpr int kProgramChangeValues = 21;

// The stamp of an entry made now: today's day number and the time of day,
// this console, the running program (run_context).
ChangeLogStamp change_log_stamp();

// The label the log gives `field` of the employee record: the employee
// field list's (change values' own where it has one, for program 21), or
// "" for a field the list does not hold.
std::string change_log_label(int field, int program);

// The text of a stored value as the field shows it: texts without their
// trailing blanks, dates as "MM.DD.YY" ("00/00/00" for none), whole numbers
// in digits, amounts with the decimals of their kind (more when the value
// holds more), hours in the stored form.
std::string field_value_text(int field, char data_type, int length, const uint8_t* stored);

// Appends one entry for each field of the employee record in the buffer of
// `employee_handle` (group 2) whose stored bytes differ from `before` (the
// record as the file held it before the change), in the catalogue's order.
// *fields receives how many (may be null). Returns 0 or the error of the
// append, reported.
int log_employee_changes(int log_handle, int employee_handle, int32_t record_no,
                         const uint8_t* before, int* fields);

// Puts the employee record in the buffer of `employee_handle` back
// (record_op 'P') together with its log entries, in one unit: the stored
// record is read first, the put done, an entry appended for every changed
// field. On any failure the unit is put back whole (the record buffer still
// holds the new values). *fields receives the entries written (may be null).
// Returns 0 or the error, already reported.
int put_employee_logged(int employee_handle, int32_t record_no, int log_handle, int* fields);

// Appends the entry of a run (or of one part of it) in the unit in hand.
// Returns 0 or the error, reported.
int log_run(int log_handle, const ChangeLogEntry& run);

// The part of a run that the units of a posting or a clear write: each unit
// of the run carries an entry with what that unit did, so that every unit
// that reached the files is in the log and none that was put back is.
// The program holds as many files as a process may open beside the
// message file, so the log is opened for each entry and closed after it
// (the unit keeps it open until it ends).
struct RunLog {
  ChangeLogEntry entry;  // kind, range and the run's start; counts of the unit in hand
  // Starts a run of `kind` over the range.
  void start(char kind, int32_t date_from, int32_t date_to);
  // Appends the entry of the unit in hand (as the run's last part when
  // `last`, with `status`) and makes the counts 0 for the next. 0 or the
  // error, reported.
  int write_part(bool last, int status);
};

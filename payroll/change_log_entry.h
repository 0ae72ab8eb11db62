#pragma once
// The entries of a company's change log (payroll file 18, a log of the
// record layer: records/log_file.h): a changed field of an employee, or a
// part of a run of update transactions, clear or change values.
//
// One entry is one record, or a run entry whose text does not fit is
// followed by records of kind '+' that carry the rest of it; all of an
// entry's records are appended together.
//
// Record (kChangeLogRecordSize bytes), high byte first, texts blank-padded:
// Offset  Size  Meaning
//   0      1    kind: 'F' field changed, 'U' update run, 'C' clear run,
//               'V' change values run, 'R' the company restored from a
//               backup, '+' more text of the entry before
//   1      1    0
//   2      4    day number of the entry
//   6      4    time of day in seconds
//  10      2    console number
//  12      4    program prefix ("VNPY")
//  16      2    program number
// Field changed:
//  18      2    file number
//  20      4    record number
//  24      6    employee number
//  30      2    field number
//  32     18    label
//  50     35    old value as the field's text
//  85     35    new value as the field's text
// Run (the part of a run that one unit of work wrote):
//  18      4    day number the run began
//  22      4    time of day in seconds the run began
//  26      2    part, from 1
//  28      1    1 on the run's last part
//  29      1    0
//  30      2    status: 0, or the message number that ended the run
//  32      4    first date of the range (day number)
//  36      4    last date of the range
//  40      4    headers posted (U), headers deleted (C), employees changed (V),
//               seconds of the day of the backup's moment (R)
//  44      4    lines posted (U), fields changed (V), files restored (R)
//  48     72    text: change values' change lines and selection, the
//               backup's archive (R)
// A restore (R) is a run of one part whose range is the day of the
// backup's moment.
// More text ('+'):
//  18    102    text
// 120      8    the log's running checksum (records/log_file.h)
#include <cstdint>
#include <string>
#include <vector>

constexpr int kChangeLogRecordSize = 128;

constexpr char kEntryField = 'F';
constexpr char kEntryUpdateRun = 'U';
constexpr char kEntryClearRun = 'C';
constexpr char kEntryChangeRun = 'V';
constexpr char kEntryRestore = 'R';
constexpr char kEntryMoreText = '+';

constexpr int kEntryLabelSize = 18;
constexpr int kEntryValueSize = 35;
constexpr int kEntryEmployeeSize = 6;
constexpr int kRunTextSize = 72;
constexpr int kMoreTextSize = 102;

struct ChangeLogStamp {
  int32_t day = 0;
  int32_t seconds = 0;
  int console = 0;
  std::string prefix = "VNPY";
  int program = 0;
};

struct ChangeLogEntry {
  char kind = kEntryField;
  ChangeLogStamp stamp;
  // Field changed.
  int file = 0;
  int32_t record_no = 0;
  std::string employee;
  int field = 0;
  std::string label;
  std::string old_text;
  std::string new_text;
  // Run.
  int32_t run_day = 0;
  int32_t run_seconds = 0;
  int part = 1;
  bool last_part = false;
  int status = 0;
  int32_t date_from = 0;
  int32_t date_to = 0;
  int32_t count1 = 0;
  int32_t count2 = 0;
  std::string text;
};

// The records of `entry` (one, or a run's with its '+' records), their
// checksums left 0, appended to `out`. Texts longer than their room are cut.
void encode_change_log_entry(const ChangeLogEntry& entry, std::vector<uint8_t>& out);

// Reads the entry that starts at `records[0]` of the `count` records given
// (a run's '+' records that follow are taken into its text) into `entry`.
// Returns the records it used, or 0 when the first is no entry's start
// (kind unknown, or a '+' record); never reads beyond `count` records.
int decode_change_log_entry(const uint8_t* records, int count, ChangeLogEntry& entry);

// True for the kinds that begin an entry.
bool is_entry_kind(char kind);

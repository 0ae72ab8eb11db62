#pragma once
// The anchors of the logs (records/log_file.h): the head of a log's
// checksum chain, its last record and that record's checksum, written
// outside the log at every unit of work that appends to it. The chain
// alone can be computed again by whoever rewrites the log; the anchors
// cannot, when the anchor folder (AANCHOR, or the user folder) is one that
// the accounts of the clerks cannot write (see the README). Each anchor also
// goes to the machine's system log.
//
// The anchor file of the log NAME.DAT is NAME.ANC in the anchor folder, one
// line for each step, written while the unit holds the log's header lock,
// so that the lines of the stations follow the log's order:
//
//   P n checksum console program day seconds
//       before the unit is written: the log will end at record n, whose
//       checksum is this (16 hexadecimal digits), once the unit is written
//   A n checksum      after it is written: it does
//   R n checksum      the unit was put back instead
//   B n checksum      the first anchor of a log, written before its first
//                     unit (the chain's start for an empty log)
//
// A station killed between its P line and the end of its unit leaves a P
// line that the log may or may not match (the unit is put back by the next
// station or was wholly written); either is sound. What is not: an A or B
// line the log no longer matches (an entry changed, taken out or cut off
// after it was anchored), and a log whose last record no line anchors
// (entries written or rewritten outside the programs). Before its first
// append in a unit a station checks that the log ends where the anchors
// say, and takes no entry (kMsgLogDamaged) when it does not.
#include <cstdint>
#include <string>
#include <vector>

constexpr char kAnchorExtension[] = ".ANC";

struct LogAnchor {
  char kind = 0;  // 'P', 'A', 'R' or 'B'
  int32_t record = 0;
  uint64_t checksum = 0;
  std::string rest;  // console, program and time of a P line
};

// The anchor file of the log at `log_path`, in `folder` (ending with '/').
std::string anchor_path(const std::string& folder, const std::string& log_path);

// The lines of an anchor file's text that read as anchors.
std::vector<LogAnchor> parse_anchors(const std::string& text);

// Whether a log that ends at record `highest` with `checksum` (the chain's
// start for an empty log) ends where `anchors` say: where the last A or B
// line says, or where a P line after it says. True for no anchors at all
// (a log from before the anchors): it is anchored from now on.
bool head_anchored(const std::vector<LogAnchor>& anchors, int32_t highest, uint64_t checksum);

// Appends an anchor line of `kind` to the anchor file at `path` (made when
// there is none), synced when `sync`: for a tool that writes a log outside
// the record layer (a restore's log anchored anew). Returns 0 or the
// system error.
int append_anchor(const std::string& path, char kind, int32_t record, uint64_t checksum,
                  bool sync);

// log_append's calls. Before the unit's first append to the log of
// `log_handle`: 0 when the log ends where its anchors say, else
// kMsgLogDamaged (not reported), or the error of writing the first anchor
// (reported). After each append: the head the unit
// leaves, anchored when the unit is written.
int anchor_check_head(int log_handle, int32_t highest, uint64_t checksum);
void anchor_note(int log_handle, int32_t highest, uint64_t checksum);

// The commit path's calls (records/journal.cpp), for the logs the unit in
// hand appended to: before any of the unit is written, its P lines (synced
// when the journal syncs); 0, or the error of writing them, and then the
// unit must not be written. After it is written, its A lines; when it is
// put back instead, R lines for the P lines written. Each does nothing for
// a unit that appended to no log.
int anchor_unit_writing();
void anchor_unit_written();
void anchor_unit_put_back();

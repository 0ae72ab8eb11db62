/*
 * Reads a company's change log, prints it for people or as tab-separated lines, and checks that it
 * has not been altered. walk_change_log is the core: it goes through the records in file order,
 * checks the header and the checksum chain, and hands each decoded entry to a callback and each
 * fault to another. show_change_log gathers these entries into rows, joining the parts of a run,
 * and prints them after the walk. The anchor functions compare the log with checksums kept in a
 * separate file, and prepare that file anew for a log that is about to be put in place.
 */
#include "tools/change_log_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "payroll/payroll_files.h"
#include "records/data_file_header.h"
#include "records/log_anchor.h"
#include "records/log_file.h"
#include "services/big_endian.h"
#include "text/calendar.h"
#include "tools/company_files.h"
#include "tools/record_reader.h"

namespace {

// Employee numbers of digits are the same number however many zeros lead
// them: "13" names employee 000013, as a clerk types it. Others must match
// as they stand, without the blanks that pad them.
bool same_employee(const std::string& logged, const std::string& asked) {
  auto trimmed = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
  };
  const std::string a = trimmed(logged), b = trimmed(asked);
  if (a == b) return true;
  auto digits = [](const std::string& t) {
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  };
  if (!digits(a) || !digits(b)) return false;
  // Compares the digits as text, so a number of any length works without overflow. "000013"
  // becomes "13", and a number of zeros alone becomes "0" instead of an empty text.
  auto value = [](const std::string& t) {
    const size_t first = t.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : t.substr(first);
  };
  return value(a) == value(b);
}

constexpr int32_t kSecondsPerDay = 86400;
// The most records walk_change_log gathers for one run entry. Continuation records beyond these
// are walked one at a time.
constexpr int kLongestEntryRecords = 64;

// Bytes a terminal could take for controls, and the tab and line ends of
// the tab-separated form, show as '?'.
std::string shown(const std::string& text) {
  std::string s = text;
  for (char& ch : s) {
    // Where char is signed, a byte such as 0xE9 would be negative and pass for a control below
    // 0x20; as an unsigned value it is kept.
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7f || (b >= 0x80 && b < 0xa0)) ch = '?';
  }
  return s;
}

// A day outside the calendar shows as its bare number, so a damaged entry can still be printed.
std::string day_text(int32_t day) {
  if (day < 0 || day > kLastDay) return "day " + std::to_string(day);
  return date_to_text(day);
}

std::string time_text(int32_t seconds) {
  if (seconds < 0 || seconds >= kSecondsPerDay) return "time " + std::to_string(seconds);
  char text[16];
  // 45296 seconds give 45296 / 3600 = 12, 45296 / 60 % 60 = 34 and 45296 % 60 = 56, so "12:34:56".
  // The range test above keeps the text at eight characters.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

std::string program_text(const ChangeLogStamp& s) {
  char text[32];
  // The remainder holds the program number to its last two digits, padded with a zero: 7 prints as
  // "07".
  std::snprintf(text, sizeof text, "%s%02d", shown(s.prefix).c_str(), s.program % 100);
  return text;
}

bool is_run(char kind) { return kind != kEntryField && is_entry_kind(kind); }

const char* run_word(char kind) {
  switch (kind) {
    case kEntryUpdateRun:
      return "update";
    case kEntryClearRun:
      return "clear";
    case kEntryRestore:
      return "restore";
    default:
      return "change";
  }
}

// A run counts as ended only once its last part was met; until then its status says nothing and is
// not shown.
std::string status_text(const ShownRun& r) {
  if (!r.ended) return "not ended";
  if (r.status == 0) return "done";
  return "ended by message " + std::to_string(r.status);
}

// One line of the output: a field entry, or a run with its parts.
struct Row {
  ChangeLogEntry entry;
  // Stays -1 for a field entry. It is an index and not a pointer because `runs` grows while the
  // rows are gathered, and growing can move its elements.
  int run = -1;  // index into the runs
};

void print_field(const ChangeLogEntry& e, const std::string& company, bool machine,
                 std::ostream& out) {
  const std::string when =
      day_text(e.stamp.day) + (machine ? "\t" : " ") + time_text(e.stamp.seconds);
  // The machine form has twelve columns here and eleven for a run; the fifth, "field" or the run's
  // word, tells which. An empty label still gets its column, so the later ones keep their places.
  if (machine) {
    out << when << '\t' << e.stamp.console << '\t' << program_text(e.stamp) << "\tfield\t" << e.file
        << '\t' << e.record_no << '\t' << shown(e.employee) << '\t' << e.field << '\t'
        << shown(e.label) << '\t' << shown(e.old_text) << '\t' << shown(e.new_text) << '\n';
    return;
  }
  out << when << " console " << e.stamp.console << ' ' << program_text(e.stamp) << ' '
      << company_file_name(company, e.file) << " record " << e.record_no << " employee "
      << shown(e.employee) << " field " << e.field;
  if (!e.label.empty()) out << ' ' << shown(e.label);
  out << ": \"" << shown(e.old_text) << "\" -> \"" << shown(e.new_text) << "\"\n";
}

// Dates, start and text come from the run's first part, while the counts are the sums over its
// parts.
void print_run(const ShownRun& r, bool machine, std::ostream& out) {
  const ChangeLogEntry& e = r.first;
  if (machine) {
    out << day_text(e.run_day) << '\t' << time_text(e.run_seconds) << '\t' << e.stamp.console
        << '\t' << program_text(e.stamp) << '\t' << run_word(e.kind) << '\t'
        << day_text(e.date_from) << '\t' << day_text(e.date_to) << '\t' << r.count1 << '\t'
        << r.count2 << '\t' << status_text(r) << '\t' << shown(e.text) << '\n';
    return;
  }
  out << day_text(e.run_day) << ' ' << time_text(e.run_seconds) << " console " << e.stamp.console
      << ' ' << program_text(e.stamp) << ' ';
  switch (e.kind) {
    case kEntryUpdateRun:
      out << "update " << day_text(e.date_from) << " to " << day_text(e.date_to) << ": " << r.count1
          << " headers and " << r.count2 << " lines posted";
      break;
    case kEntryClearRun:
      out << "clear " << day_text(e.date_from) << " to " << day_text(e.date_to) << ": " << r.count1
          << " headers deleted (" << r.count2 << " lines)";
      break;
    // In a restore entry count1 is not a tally but the time of day, in seconds, that goes with
    // date_from; count2 is the number of files.
    case kEntryRestore:
      out << "restore: the company as it stood at " << day_text(e.date_from) << ' '
          << time_text(r.count1) << ", " << r.count2 << " files, from " << shown(e.text);
      break;
    default:
      out << "change values: " << r.count1 << " employees, " << r.count2 << " fields changed";
      if (!e.text.empty()) out << "; " << shown(e.text);
      break;
  }
  // Relies on the exact word status_text gives for a run that ended with status 0; change both
  // together.
  if (status_text(r) != "done") out << "; " << status_text(r);
  out << '\n';
}

}  // namespace

// Returns the day number, or -1 for a text that is not a date. The shape is tested first: eight
// characters, digits in pairs, and the same separator twice, either '/' or '.'.
int32_t parse_log_date(const std::string& text) {
  if (text.size() != 8 || (text[2] != '/' && text[2] != '.') || text[5] != text[2]) return -1;
  for (int i : {0, 1, 3, 4, 6, 7}) {
    if (text[i] < '0' || text[i] > '9') return -1;
  }
  const int32_t day = text_to_date(text.c_str());
  // Turning the day back into text must give the same text. A date that does not exist, if read as
  // some other day, fails here, and so does any way of writing it that date_to_text does not use.
  if (day < 1 || day > kLastDay || text != date_to_text(day)) return -1;
  return day;
}

std::string installation_anchor_file(const std::string& dir, const std::string& log_path) {
  // AANCHOR, when set, names the folder of the anchor file; otherwise it lies in the user folder
  // below `dir`.
  const char* folder = std::getenv("AANCHOR");
  return anchor_path(folder != nullptr ? folder : dir + "/user/", log_path);
}

// Prepares the anchor file for `staged_log` under a name of its own, ending in ".RST", and leaves
// the one in use untouched. The caller gets both names back; putting the staged file in place is
// left to it.
bool stage_anchors_anew(const std::string& dir, const std::string& log_path,
                        const std::string& staged_log, std::string* staged, std::string* target,
                        std::string& error) {
  RecordReader f;
  if (!f.open(staged_log, kChangeLogRecordSize, error)) return false;
  const uint8_t* zero = f.record(0);
  const int32_t highest =
      zero == nullptr ? 0 : std::min(decode_header(zero).highest_record, f.places());
  const uint8_t* last = highest > 0 ? f.record(highest) : nullptr;
  // The stored checksum is the tail of the last record. An empty log is anchored at record 0 with
  // the start value, the same pair check_log_anchors expects for record 0.
  const uint64_t sum = last != nullptr ? get_be64(last + kChangeLogRecordSize - kLogChecksumSize)
                                       : kLogChecksumStart;
  *target = installation_anchor_file(dir, log_path);
  *staged = *target + ".RST";
  std::error_code ignored;
  // A file left from an earlier try must go first: copy_file refuses an existing target, and
  // without a copy the new anchor would be added to the old remains.
  std::filesystem::remove(*staged, ignored);
  if (std::filesystem::exists(*target, ignored)) {
    std::filesystem::copy_file(*target, *staged, ignored);
    // Despite its name, the error code counts here: without the earlier anchors the staged file
    // would lose their history, so a failed copy ends the work.
    if (ignored) {
      error = *target + ": cannot be copied (" + ignored.message() + ")";
      return false;
    }
  }
  if (const int e = append_anchor(*staged, 'B', highest, sum, true); e != 0) {
    error = *staged + ": cannot be written (system error " + std::to_string(e) + ")";
    return false;
  }
  return true;
}

// Returns the number of problems found. The checksum chain inside the log can be computed afresh
// after a change, but the checksums noted in the anchor file would then no longer agree with it.
int check_log_anchors(RecordReader& f, const std::string& name, const std::string& anchor_file,
                      const std::function<void(const std::string&)>& problem,
                      const std::function<void(const std::string&)>& note) {
  int problems = 0;
  auto fault = [&](const std::string& text) {
    ++problems;
    problem(name + ": " + text);
  };
  const uint8_t* zero = f.record(0);
  // No fault is counted here, because walk_change_log already reports a wrong record length and an
  // unreadable header.
  if (f.record_length() != kChangeLogRecordSize || zero == nullptr) return 0;
  const int32_t highest = std::min(decode_header(zero).highest_record, f.places());
  auto checksum_of = [&](int32_t n) -> uint64_t {
    if (n == 0) return kLogChecksumStart;
    const uint8_t* r = f.record(n);
    return r == nullptr ? 0 : get_be64(r + kChangeLogRecordSize - kLogChecksumSize);
  };
  // An anchor file that cannot be opened gives an empty text, which is then treated like a file
  // without anchors.
  std::ifstream in(anchor_file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<LogAnchor> anchors = parse_anchors(text);
  if (anchors.empty()) {
    // A log without anchors gets a note, not a problem, as nothing proves a change; an empty log
    // gets neither.
    if (highest > 0) {
      note(name + ": its " + std::to_string(highest) + " records have no anchor in " + anchor_file +
           ": whether they were changed cannot be told (the next entry anchors it)");
    }
    return problems;
  }
  for (const LogAnchor& a : anchors) {
    if (a.kind != 'A' && a.kind != 'B') continue;
    // With the log ending at record 100, an anchor for record 120 shows that entries are gone,
    // while one for record 80 is compared with the checksum stored there.
    if (a.record > highest) {
      fault("record " + std::to_string(a.record) + " was anchored, but the log ends at record " +
            std::to_string(highest) + ": entries were taken out of it");
    } else if (checksum_of(a.record) != a.checksum) {
      fault("record " + std::to_string(a.record) +
            " is not the record that was anchored: the log was changed after it was written, "
            "and its checksums made to fit");
    }
  }
  // Every anchor can fit and the log still go on past the last of them, so the end of the log
  // needs a test of its own.
  if (!head_anchored(anchors, highest, checksum_of(highest))) {
    fault("it ends at record " + std::to_string(highest) +
          ", where no anchor says it ends: entries were written or taken out outside the "
          "programs");
  }
  return problems;
}

// Returns the number of problems. A wrong record length, an unreadable header or an unreadable
// record ends the walk; after any other fault it goes on, and an entry whose checksum is wrong
// still reaches `entry`.
int walk_change_log(RecordReader& f, const std::string& name,
                    const std::function<void(int32_t, const ChangeLogEntry&)>& entry,
                    const std::function<void(const std::string&)>& problem) {
  int problems = 0;
  auto fault = [&](const std::string& text) {
    ++problems;
    problem(name + ": " + text);
  };
  if (f.record_length() != kChangeLogRecordSize) {
    fault("records of " + std::to_string(f.record_length()) + " bytes, not " +
          std::to_string(kChangeLogRecordSize));
    return problems;
  }
  if (f.size() % kChangeLogRecordSize != 0) {
    fault("size " + std::to_string(f.size()) + " is not a whole number of records");
  }
  const uint8_t* zero = f.record(0);
  if (zero == nullptr) {
    fault("its header cannot be read");
    return problems;
  }
  const DataFileHeader h = decode_header(zero);
  const int32_t places = f.places();
  // A log fills its places in order and frees none, so one number settles all four: with 5 records
  // the header must say 5 in use, 5 places, highest 5 and next 6.
  if (h.record_count != h.highest_record || h.capacity != h.highest_record ||
      h.next_free != h.highest_record + 1 || h.highest_record < 0) {
    fault("header counts " + std::to_string(h.record_count) + " in use, " +
          std::to_string(h.capacity) + " places, highest " + std::to_string(h.highest_record) +
          ", next " + std::to_string(h.next_free) + ": a log's are all its record count");
  }
  if (h.highest_record != places) {
    fault("header counts " + std::to_string(h.highest_record) +
          " entries' records, the file holds " + std::to_string(places));
  }
  uint64_t sum = kLogChecksumStart;
  std::vector<uint8_t> held;
  bool after_run = false;
  // Runs to the end of the file and not to the header's count, so records the header leaves out
  // are checked and shown too.
  for (int32_t n = 1; n <= places;) {
    const uint8_t* r = f.record(n);
    if (r == nullptr) {
      fault("record " + std::to_string(n) + " cannot be read");
      return problems;
    }
    // The entry's records, copied out: the reader's bytes last one call.
    held.assign(r, r + kChangeLogRecordSize);
    const char kind = static_cast<char>(r[0]);
    int32_t last = n;
    // Only a run entry can span several records; it takes in the continuation records that follow
    // it directly, and any other kind stands alone.
    if (is_run(kind)) {
      while (last < places && last - n + 1 < kLongestEntryRecords) {
        const uint8_t* m = f.record(last + 1);
        if (m == nullptr || m[0] != static_cast<uint8_t>(kEntryMoreText)) break;
        held.insert(held.end(), m, m + kChangeLogRecordSize);
        ++last;
      }
    }
    // The chain links single records, not entries, so each continuation record is checked by
    // itself.
    for (int32_t k = n; k <= last; ++k) {
      const uint8_t* rec = held.data() + static_cast<size_t>(k - n) * kChangeLogRecordSize;
      const uint64_t stored = get_be64(rec + kChangeLogRecordSize - kLogChecksumSize);
      const uint64_t expected = log_checksum(sum, rec, kChangeLogRecordSize);
      // If only the contents of record 5 were changed, 5 alone is named, since 6 still follows
      // from the checksum stored in 5. If that stored checksum was changed, both 5 and 6 are
      // named.
      if (stored != expected) {
        fault("record " + std::to_string(k) +
              ": its checksum does not follow from the records before; it, or the one before, "
              "was changed");
      }
      // The chain goes on from what is stored, so that one changed record
      // is named once.
      sum = stored;
    }
    ChangeLogEntry e;
    const int used = decode_change_log_entry(held.data(), last - n + 1, e);
    if (used == 0) {
      if (is_free_image(held.data())) {
        fault("record " + std::to_string(n) + " is free: a log has no free records");
      } else if (kind == kEntryMoreText) {
        // `after_run` keeps its value through this branch, so any number of continuation records
        // left over from a long run entry pass without a fault.
        if (!after_run) fault("record " + std::to_string(n) + " continues no run entry");
      } else {
        fault("record " + std::to_string(n) + " is of no kind of entry (" +
              std::to_string(static_cast<unsigned char>(kind)) + ")");
      }
      ++n;
      continue;
    }
    after_run = is_run(kind);
    if (e.stamp.day < 0 || e.stamp.day > kLastDay || e.stamp.seconds < 0 ||
        e.stamp.seconds >= kSecondsPerDay) {
      fault("record " + std::to_string(n) + " has no day and time of the calendar");
    }
    entry(n, e);
    n = last + 1;
  }
  return problems;
}

// Returns 0, or 1 when the log cannot be opened or the walk found problems; in the latter case the
// entries are printed all the same.
int show_change_log(const std::string& dir, const LogOptions& options, std::ostream& out,
                    std::ostream& err) {
  CompanyFiles c;
  std::string error;
  if (!read_company(dir, options.company, c, error)) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  const CatFile* def = c.catalogue.find(kFileChangeLog);
  if (def == nullptr || def->kind != kKindLogFile || c.paths.size() <= kFileChangeLog ||
      c.paths[kFileChangeLog].empty()) {
    err << "vndata: the catalogue of company " << options.company << " has no change log (file "
        << kFileChangeLog << ")\n";
    return 1;
  }
  RecordReader f;
  if (!f.open(c.paths[kFileChangeLog], def->record_length, error)) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  std::vector<Row> rows;
  std::vector<ShownRun> runs;
  // A run's later parts join its first: by kind, console, program and start.
  std::map<std::tuple<char, int, std::string, int, int32_t, int32_t>, int> open_runs;
  const int problems = walk_change_log(
      f, company_file_name(options.company, kFileChangeLog),
      [&](int32_t, const ChangeLogEntry& e) {
        if (e.kind == kEntryField) {
          // Field entries are filtered by the day of their stamp, runs further down by the day the
          // run began.
          if (e.stamp.day < options.since) return;
          if (!options.employee.empty() && !same_employee(e.employee, options.employee)) return;
          if (options.field != 0 && e.field != options.field) return;
          rows.push_back({e, -1});
          return;
        }
        // A run names no single employee or field, so asking for either leaves runs out.
        if (!options.employee.empty() || options.field != 0) return;
        const auto key = std::make_tuple(e.kind, e.stamp.console, e.stamp.prefix, e.stamp.program,
                                         e.run_day, e.run_seconds);
        auto it = open_runs.find(key);
        int index;
        // A first part opens a new run even if one with the same key is still open; the older one
        // then stays "not ended". A later part whose first was not met also gets a row of its own.
        if (it == open_runs.end() || e.part <= 1) {
          // A run left out here is not noted as open, so its later parts come this way again and
          // are left out too, as the key gives them the same day.
          if (e.run_day < options.since) return;
          index = static_cast<int>(runs.size());
          runs.push_back({e, 0, 0, 0, false, 0});
          rows.push_back({e, index});
          open_runs[key] = index;
        } else {
          index = it->second;
        }
        // Taken only after the push_back above, which could have moved the elements. Counts start
        // at 0 and every part adds its own: parts of 40 and 25 show as 65.
        ShownRun& r = runs[static_cast<size_t>(index)];
        r.count1 += e.count1;
        r.count2 += e.count2;
        ++r.parts;
        if (e.last_part) {
          r.ended = true;
          r.status = e.status;
          // Closes the run, so that a later entry with the same key starts a new one instead of
          // adding to this.
          open_runs.erase(key);
        }
      },
      [&](const std::string& text) { err << text << '\n'; });
  // Printing waits for the end of the walk because a run's later parts may follow other entries;
  // its row keeps the place of the first part but shows the full counts and the final status.
  for (const Row& row : rows) {
    if (row.run < 0) {
      print_field(row.entry, options.company, options.machine, out);
    } else {
      print_run(runs[static_cast<size_t>(row.run)], options.machine, out);
    }
  }
  if (problems != 0) {
    err << "vndata: " << company_file_name(options.company, kFileChangeLog) << ": " << problems
        << " problems; vndata check tells the same\n";
    return 1;
  }
  return 0;
}

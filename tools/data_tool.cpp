/*
 * Checks the data, index and log files of one company against each other, and prints records,
 * index keys and the screen or layout source as text. The checking and record printing start from
 * open_company, which reads the catalogue and finds each file's path; the full check also opens a
 * RecordReader per file. check_company then runs in a fixed order: files in use, leftovers and
 * damage marks, each file's own structure, index keys against records, and last the chains and
 * totals that cross files. Findings go through one Report, which counts them by kind, limits the
 * listing and collects the remedies. Files held by another station are skipped in the later steps.
 */
#include "tools/data_tool.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "payroll/employee_fields.h"
#include "payroll/history_key.h"
#include "payroll/payroll_files.h"
#include "platform/dos_files.h"
#include "records/damage_mark.h"
#include "records/data_file_header.h"
#include "records/field_access.h"
#include "records/index_check.h"
#include "records/index_node.h"
#include "records/key_index.h"
#include "records/path_table.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "shell/system_check.h"
#include "text/calendar.h"
#include "tools/catalogue_compiler.h"
#include "tools/change_log_tool.h"
#include "tools/data_image.h"
#include "tools/field_labels.h"
#include "tools/framework_file.h"
#include "tools/index_builder.h"
#include "tools/key_sorter.h"
#include "tools/layout_compiler.h"
#include "tools/record_reader.h"
#include "tools/screen_compiler.h"
#include "tools/source_reader.h"

namespace {

// Sums of doubles seldom meet a stored figure exactly, so totals are compared with half a unit of
// the second decimal as slack: 100.004 against 100.00 passes, 100.01 is reported.
constexpr double kTotalsTolerance = 0.005;

// A company's files as read from an installation. The files are read
// through RecordReaders, a few blocks at a time, never whole.
struct Company {
  // parse_file_argument makes an empty Company just to read this default, so file names given by
  // the user are tested against the same prefix.
  std::string prefix = "VNPY";
  std::string code;
  CatalogueSource catalogue;
  std::map<int, std::string> names;  // file -> path
  // Filled when open_company is told to load. The map owns the readers; a FileView keeps a bare
  // pointer to one, so the Company must outlive its views.
  std::map<int, std::unique_ptr<RecordReader>> files;
};

// Prefix, company code and file number joined, the number padded to two digits: code 01 and file 5
// give VNPY0105.DAT. That is 12 characters and a zero, which fits the buffer.
std::string file_label(const Company& c, int file) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%s%02d.DAT", c.prefix.c_str(), c.code.c_str(), file);
  return name;
}

// Reads the catalogue and the path table; `load` also opens every data file.
bool open_company(const std::string& dir, const std::string& code, bool load, Company& c,
                  std::string& error) {
  c.code = code;
  if (code.size() != 2) {
    error = "a company code is two digits";
    return false;
  }
  const std::string user = dir + "/user/";
  std::vector<uint8_t> bytes;
  if (!read_bytes(user + c.prefix + code + "FR.DAT", bytes, error)) return false;
  if (!read_catalogue(bytes, c.catalogue, error)) {
    error = user + c.prefix + code + "FR.DAT: " + error;
    return false;
  }
  std::vector<uint8_t> paths;
  if (!read_bytes(user + "UTPATHTB.DAT", paths, error)) return false;
  // Record 0 of the path table is decoded as a header just below, so at least one whole record
  // must have been read.
  if (paths.size() < static_cast<size_t>(kPathRecordSize)) {
    error = "UTPATHTB.DAT is shorter than its header";
    return false;
  }
  DataFileHeader ph = decode_header(paths.data());
  for (const auto& f : c.catalogue.files) {
    // Path records count from 1, with the header in place 0. Record n ends at byte (n + 1) *
    // kPathRecordSize, so both the header's highest record and the bytes really read must cover
    // it: path 3 needs four whole records.
    if (f.path < 1 || f.path > ph.highest_record ||
        static_cast<size_t>(f.path + 1) * kPathRecordSize > paths.size()) {
      error = "file " + std::to_string(f.number) + " names path " + std::to_string(f.path) +
              ", not in the path table";
      return false;
    }
    const uint8_t* p = paths.data() + static_cast<size_t>(f.path) * kPathRecordSize;
    // A folder that fills its whole record has no closing zero, hence the bounded length. The file
    // name is appended directly, so the folder text must bring its own separator.
    std::string folder(reinterpret_cast<const char*>(p),
                       strnlen(reinterpret_cast<const char*>(p), kPathRecordSize));
    c.names[f.number] = folder + file_label(c, f.number);
    // dump_records and walk_index pass false and open just the file they need. With true, one file
    // that cannot be opened ends the whole command.
    if (load) {
      auto reader = std::make_unique<RecordReader>();
      if (!reader->open(c.names[f.number], f.record_length, error)) return false;
      c.files[f.number] = std::move(reader);
    }
  }
  return true;
}

// Problems are printed as they are found, a limited number per kind; at
// the end, what mends each kind found (`mend` of the kind, "" for none).
class Report {
 public:
  Report(std::ostream& out, int limit,
         std::function<std::string(const std::string&)> mend = nullptr)
      : out_(out), limit_(limit), mend_(std::move(mend)) {}
  // The problem is counted before the limit is tested, so with a limit of 20 the 21st of a kind
  // adds to the total and to finish's remainder but prints nothing.
  void problem(const std::string& kind, const std::string& text) {
    ++total_;
    if (++per_kind_[kind] <= limit_) out_ << text << '\n';
    note_mend(kind);
  }
  // Problems of `kind` that are counted but not listed.
  void unlisted(const std::string& kind, int64_t n) {
    // A zero must leave no trace: it would otherwise create an entry for the kind and add a remedy
    // for something that was not found.
    if (n <= 0) return;
    total_ += static_cast<int>(n);
    per_kind_[kind] += static_cast<int>(n);
    note_mend(kind);
  }
  int limit() const { return limit_; }
  // To be called once, after the last problem. With a limit of 20, a kind counted 25 times gives
  // "5 more not listed"; the return value includes the unlisted ones.
  int finish() {
    for (const auto& [kind, n] : per_kind_) {
      if (n > limit_) out_ << kind << ": " << (n - limit_) << " more not listed\n";
    }
    for (const std::string& m : mends_) out_ << "to mend: " << m << '\n';
    return total_;
  }

 private:
  // Different kinds often share a remedy, such as the header, tree and keys of one index, so the
  // texts are compared and each is kept once. A Report made without a mend function lists none.
  void note_mend(const std::string& kind) {
    if (!mend_) return;
    const std::string m = mend_(kind);
    if (!m.empty() && std::find(mends_.begin(), mends_.end(), m) == mends_.end()) {
      mends_.push_back(m);
    }
  }
  std::ostream& out_;
  // Counts per kind, not for the whole report, so a file with many faults cannot crowd out the
  // others.
  int limit_;
  std::function<std::string(const std::string&)> mend_;
  int total_ = 0;
  std::map<std::string, int> per_kind_;
  std::vector<std::string> mends_;  // in the order first needed
};

// Problems of one kind found in one pass but listed in an order of their
// own: the first few texts are kept, the rest only counted.
struct HeldProblems {
  std::vector<std::string> texts;
  int64_t more = 0;
  void add(const Report& r, std::string text) {
    // More texts than the limit would never be printed, so memory stays bounded however many
    // problems a pass finds. With a limit of 20 and 50 problems, 20 texts are kept and `more` ends
    // at 30.
    if (static_cast<int>(texts.size()) < r.limit()) {
      texts.push_back(std::move(text));
    } else {
      ++more;
    }
  }
  // The kept texts pass through problem() and may still be cut there, when earlier problems of the
  // same kind have used up part of the limit.
  void report(Report& r, const std::string& kind) const {
    for (const auto& t : texts) r.problem(kind, t);
    r.unlisted(kind, more);
  }
};

// Header counts against the records.
void check_data_header(const Company& c, const CatFile& def, RecordReader& f, Report& r) {
  const std::string name = file_label(c, def.number);
  // A ragged size is reported without ending the check: the header can still be compared with the
  // places the reader finds.
  if (f.size() % f.record_length() != 0) {
    r.problem(name + " size", name + ": size " + std::to_string(f.size()) +
                                  " is not a whole number of " + std::to_string(f.record_length()) +
                                  "-byte records");
  }
  DataFileHeader h = decode_header(f.record(0));
  const int32_t have = f.places();
  // The capacity bounds the scan and the later tests, so a wrong one ends the check here rather
  // than causing a string of follow-up problems.
  if (h.capacity < 0 || h.capacity > have) {
    r.problem(name + " header", name + ": capacity " + std::to_string(h.capacity) +
                                    " but the file holds " + std::to_string(have) +
                                    " record places");
    return;
  }
  int32_t used = 0, highest = 0;
  // The scan runs to the capacity and not to the header's highest record, so a record in use above
  // the named one is noticed. With 40 in the header and record 45 in use, `highest` ends at 45 and
  // the difference is reported.
  for (int32_t n = 1; n <= h.capacity; ++n) {
    const uint8_t* rec = f.record(n);
    if (!rec) {
      r.problem(name + " header", name + ": record " + std::to_string(n) + " cannot be read");
      return;
    }
    if (!is_free_image(rec)) {
      ++used;
      highest = n;
    }
  }
  if (h.record_count != used) {
    r.problem(name + " header", name + ": header counts " + std::to_string(h.record_count) +
                                    " records in use, " + std::to_string(used) + " are");
  }
  if (h.highest_record != highest) {
    r.problem(name + " header", name + ": header names " + std::to_string(h.highest_record) +
                                    " the highest record, it is " + std::to_string(highest));
  }
  // One past the capacity is accepted: with 100 places the values 1 to 101 pass. Whether the named
  // place is really free is not tested here.
  if (h.next_free < 1 || h.next_free > h.capacity + 1) {
    r.problem(name + " header", name + ": next free " + std::to_string(h.next_free) +
                                    " outside 1 to " + std::to_string(h.capacity + 1));
  }
}

// Keys mix text with binary numbers. Printable ASCII is shown as it is and other bytes as \x with
// two digits, so the bytes 41 00 1f read A\x00\x1f.
std::string hex_key(const uint8_t* key, int length) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < length; ++i) {
    if (key[i] >= 0x20 && key[i] < 0x7f) {
      s += static_cast<char>(key[i]);
    } else {
      s += "\\x";
      s += kHex[key[i] >> 4];
      s += kHex[key[i] & 15];
    }
  }
  return s;
}

// Walks the B-tree, handing its keys to `key` in tree order. Returns false
// when the structure is too damaged to read the keys.
struct TreeWalk {
  // The reader, header, name and report are references, so they must live as long as the walk
  // does.
  RecordReader& f;
  const IndexHeader& h;
  const std::string& name;
  Report& r;
  // Receives a pointer into node()'s own copy of the node, which is gone once that node is done. A
  // receiver that needs the key later must copy it.
  std::function<void(const uint8_t*)> key;
  // Indexed by node number, so it needs capacity + 1 entries. After the walk, check_index_tree
  // uses it to find nodes that no link reaches.
  std::vector<bool> seen;
  // Counts each place on its first visit, before its content is tested, so a free or unreadable
  // place that a link names is included when this is compared with the header.
  int32_t nodes = 0;

  // Visits the subtree of node `n` in key order. `low` and `high` are the parent keys on either
  // side of it, null at the open left or right edge; each key must lie strictly between them. The
  // root is called with depth 1 and both null.
  void node(int32_t n, int depth, const uint8_t* low, const uint8_t* high) {
    // Must come before `seen` is indexed, since child numbers come from a file that may be
    // damaged.
    if (n < 1 || n > h.capacity || n > f.places()) {
      r.problem(name + " tree", name + ": node number " + std::to_string(n) + " outside 1 to " +
                                    std::to_string(h.capacity));
      return;
    }
    // A node is entered once at most, so links that form a loop cannot keep the walk going.
    if (seen[n]) {
      r.problem(name + " tree", name + ": node " + std::to_string(n) + " is reached twice");
      return;
    }
    seen[n] = true;
    ++nodes;
    // The node is copied: the walk below reads other records through the
    // same reader.
    const uint8_t* at = f.record(n);
    if (!at) {
      r.problem(name + " tree", name + ": node " + std::to_string(n) + " cannot be read");
      return;
    }
    const std::vector<uint8_t> bytes(at, at + f.record_length());
    const uint8_t* p = bytes.data();
    if (is_free_image(p)) {
      r.problem(name + " tree", name + ": node " + std::to_string(n) + " is a free place");
      return;
    }
    const int count = node_count(p);
    // The root may hold a single key, other nodes must be at least half full: with node_keys 10
    // the root may hold 1 to 10 keys and the rest 5 to 10.
    const int least = n == h.root ? 1 : h.node_keys / 2;
    if (count < least || count > h.node_keys) {
      r.problem(name + " tree", name + ": node " + std::to_string(n) + " holds " +
                                    std::to_string(count) + " keys, not " + std::to_string(least) +
                                    " to " + std::to_string(h.node_keys));
      // Too few keys can still be read, so the walk goes on. A count outside the node's room would
      // address bytes past its entries; the keys below this node are then not handed on.
      if (count > h.node_keys || count < 0) return;
    }
    // The level decides what counts as a leaf, not the links, so a missing child higher up and a
    // stray child at the bottom can both be told apart from the regular shape.
    const bool leaf = depth == h.levels;
    // A node with `count` keys has count + 1 children, numbered from 0, while its keys are
    // numbered from 1.
    for (int j = 0; j <= count; ++j) {
      int32_t child = node_child(p, j, h.key_length);
      if (leaf && child != 0) {
        r.problem(name + " tree",
                  name + ": leaf " + std::to_string(n) + " has child " + std::to_string(child));
      }
      if (!leaf && child == 0) {
        r.problem(name + " tree", name + ": node " + std::to_string(n) + " at depth " +
                                      std::to_string(depth) + " lacks child " + std::to_string(j) +
                                      " (a leaf above the bottom level)");
      }
    }
    const uint8_t* before = low;
    auto less = [&](const uint8_t* a, const uint8_t* b) {
      return std::memcmp(a, b, h.key_length) < 0;
    };
    // Child j holds the keys between key j and key j + 1. A node with two keys is taken as child 0
    // (low to k1), k1, child 1 (k1 to k2), k2, child 2 (k2 to high), which gives the ascending
    // order of the whole tree.
    for (int j = 0; j <= count; ++j) {
      const uint8_t* after = j < count ? node_key(p, j + 1, h.key_length) : high;
      int32_t child = node_child(p, j, h.key_length);
      if (!leaf && child != 0) node(child, depth + 1, before, after);
      if (j < count) {
        const uint8_t* k = node_key(p, j + 1, h.key_length);
        // Both comparisons are strict, so an equal neighbour counts as out of order too.
        if ((before && !less(before, k)) || (high && !less(k, high))) {
          r.problem(name + " order", name + ": key " + hex_key(k, h.key_length) + " of node " +
                                         std::to_string(n) + " is out of order");
        }
        // A misplaced key is handed on all the same: check_keys sorts what it gets, so the key can
        // still be matched with its record.
        key(k);
        before = k;
      }
    }
  }
};

// The header of the index `f` checked against the catalogue and the file;
// then, when it can be trusted, its tree walked with every key handed to
// `key`. `usable` tells whether the walk was made.
void check_index_tree(const Company& c, const CatFile& def, RecordReader& f, Report& r,
                      const std::function<void(const uint8_t*)>& key, bool& usable) {
  const std::string name = file_label(c, def.number);
  usable = false;
  // The size is settled before record 0 is decoded, because a shorter file would not hold the
  // header's bytes.
  if (f.size() < static_cast<int64_t>(kIndexHeaderSize) || f.size() % f.record_length() != 0) {
    r.problem(name + " header",
              name + ": size " + std::to_string(f.size()) + " is not a whole number of nodes");
    return;
  }
  IndexHeader h = get_index_header(f.record(0));
  bool ok = true;
  // Collects each header fault instead of stopping at the first, so one run shows them all; the
  // walk is made when none was found.
  auto bad = [&](const std::string& what) {
    r.problem(name + " header", name + ": " + what);
    ok = false;
  };
  // The walk steps through nodes by the header's key length while the receivers of the keys use
  // the catalogue's, so the two must agree before a key is handed over.
  if (h.key_length != def.key_length)
    bad("key length " + std::to_string(h.key_length) + ", the catalogue gives " +
        std::to_string(def.key_length));
  // Both counts are 16-bit fields of a header that may be damaged: the size
  // of a node is reckoned in 64 bits, so no value wraps it into range.
  if (h.node_keys < 2 || h.node_keys % 2 != 0 ||
      kNodeEntriesOffset + int64_t{h.node_keys} * (int64_t{h.key_length} + kChildSize) >
          f.record_length()) {
    bad("node_keys " + std::to_string(h.node_keys) + " does not fit a node of " +
        std::to_string(f.record_length()) + " bytes");
  }
  // The capacity sizes `seen` and bounds the node numbers the walk accepts, so it must not exceed
  // what the file holds.
  if (h.capacity < 0 || h.capacity > f.places())
    bad("capacity " + std::to_string(h.capacity) + " beyond the file's places");
  if (h.damaged == kIndexDamagedMark) bad("marked damaged");
  if (h.levels > h.max_levels || h.levels < 0 || h.levels > kMaxIndexLevels)
    bad("levels " + std::to_string(h.levels) + " beyond max_levels");
  // An empty tree has neither a root nor levels; one without the other contradicts itself.
  if ((h.root == 0) != (h.levels == 0))
    bad("root " + std::to_string(h.root) + " with levels " + std::to_string(h.levels));
  if (!ok) return;
  // The values follow the order in which TreeWalk declares its members, so a member added or moved
  // there must be matched here.
  TreeWalk walk{f, h, name, r, key, std::vector<bool>(static_cast<size_t>(h.capacity) + 1, false),
                0};
  if (h.root != 0) walk.node(h.root, 1, nullptr, nullptr);
  if (walk.nodes != h.record_count) {
    r.problem(name + " header", name + ": header counts " + std::to_string(h.record_count) +
                                    " nodes, " + std::to_string(walk.nodes) +
                                    " are reached from the root");
  }
  // What the links did not reach must be free. A node in use that is not reached means that part
  // of the tree was cut off.
  for (int32_t n = 1; n <= h.capacity; ++n) {
    if (walk.seen[n]) continue;
    const uint8_t* rec = f.record(n);
    if (rec && !is_free_image(rec)) {
      r.problem(name + " tree",
                name + ": node place " + std::to_string(n) + " is neither reached nor free");
    }
  }
  // Set even when the walk reported problems. Keys lost below a damaged node are then listed again
  // by check_keys, as records without a key.
  usable = true;
}

// The record layer's own structural check of the index at `path`, read
// through the file operations as the programs read it.
std::vector<std::string> system_index_check(const std::string& path, int node_length) {
  // The tool names its files by full path; the directory probes of the
  // system check are for programs started in a user's folders.
  system_checked = true;
  // Each node place is read once: from a mapping, the whole file would
  // stay mapped into the tool.
  dos_set_mapped_reads(false);
  // file_open is given a pointer to writable characters ending in zero, so the path is copied
  // rather than passed from the string.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int handle = -1;
  int status = file_open(name.data(), kModeShared, &handle);
  if (status != kFopOk) return {"cannot be opened (error " + std::to_string(status) + ")"};
  FileSlot* slot = slot_of(handle);
  std::vector<std::string> problems;
  if (slot == nullptr) {
    problems.push_back("has no file slot");
  } else {
    // check_index is given the handle alone, so the node length has to be in the slot before the
    // call. The slot is set back to a default FileSlot before the file is closed.
    slot->record_length = static_cast<uint16_t>(node_length);
    problems = ::check_index(handle);
    *slot = FileSlot{};
  }
  (void)file_close(handle);  // only read
  return problems;
}

// Every record's key is in the index, every key names a record with that
// key. `found` holds the keys met in the tree; both sides are sorted in
// bounded memory and compared as they stream past.
void check_keys(Company& c, const CatFile& data, const CatFile& index, KeySorter& found,
                Report& r) {
  const std::string name = file_label(c, index.number);
  const std::string data_name = file_label(c, data.number);
  const int kl = index.key_length;
  RecordReader& file = *c.files.at(data.number);
  // Receives the key each record ought to have. `found` must arrive unfinished, as both sorters
  // are finished here, after the last key is added.
  KeySorter expected(kl, std::string());
  std::vector<uint8_t> key(static_cast<size_t>(kl));
  const DataFileHeader h = decode_header(file.record(0));
  // The header may name more records than the file holds. Records in use above its highest record
  // get no expected key, so index keys that point to them come out as extra.
  const int32_t last = std::min<int32_t>(h.highest_record, file.places());
  for (int32_t n = 1; n <= last; ++n) {
    const uint8_t* rec = file.record(n);
    if (!rec || is_free_image(rec)) continue;
    put_record_key(data, index, rec, n, key.data());
    expected.add(key.data());
  }
  // Whichever sorter failed supplies its message; the other's error text is simply joined to it.
  if (!expected.finish() || !found.finish()) {
    r.problem(name + " keys",
              name + ": keys cannot be sorted: " + expected.error() + found.error());
    return;
  }
  // A key ends with its record number in four bytes, high byte first: 00 00 01 02 is record 258.
  // Two records with equal fields therefore still have different keys.
  auto recno = [&](const uint8_t* k) { return get_be32s(k + kl - 4); };
  HeldProblems missing, extra, twice;
  const uint8_t* e = expected.next();
  const uint8_t* f = found.next();
  std::vector<uint8_t> previous;
  // Moves the index side on and compares the new key with the one just left, which is why that one
  // is copied first. A key held twice for one record is matched once; its second copy is listed as
  // appearing twice and then also as extra, because the expected side has already moved on.
  auto step_found = [&] {
    previous.assign(f, f + kl);
    f = found.next();
    if (f && std::memcmp(f, previous.data(), kl) == 0)
      twice.add(r, name + ": key " + hex_key(f, kl) + " appears twice");
  };
  while (e || f) {
    // A side that has run out ranks after the other: with no expected key left the remaining index
    // keys are extra, with no index key left the remaining records are missing.
    const int order = !e ? 1 : !f ? -1 : std::memcmp(e, f, kl);
    if (order < 0) {
      missing.add(r, name + ": record " + std::to_string(recno(e)) + " of " + data_name +
                         " has no key " + hex_key(e, kl));
      e = expected.next();
    } else if (order > 0) {
      extra.add(r, name + ": key " + hex_key(f, kl) + " names no record of " + data_name +
                       " with that key");
      step_found();
    } else {
      e = expected.next();
      step_found();
    }
  }
  // The three lists share one kind and so one limit. With a limit of 20 and 20 missing keys, the
  // extra and double ones are counted but not shown.
  missing.report(r, name + " keys");
  extra.report(r, name + " keys");
  twice.report(r, name + " keys");
}

// One open file with its catalogue entry and decoded header. It owns neither pointer; a view with
// a null `def` stands for a file that is not there, which callers test before using it.
struct FileView {
  const CatFile* def = nullptr;
  RecordReader* file = nullptr;
  DataFileHeader header;
  // Tests the range before reading, so link values taken from records can be passed as they are.
  // Record 0 and negative numbers give false.
  bool in_use(int32_t n) const {
    if (n < 1 || n > header.capacity || n > file->places()) return false;
    const uint8_t* rec = file->record(n);
    return rec && !is_free_image(rec);
  }
  // REQUIRES: in_use(n).
  double number(int32_t n, int field) const {
    const CatField* f = def->find(kIndexedGroup, field);
    return f ? field_number(*f, file->record(n)) : 0;
  }
  // The stored bytes at full length, without trimming. check_chain builds history keys from them.
  std::string raw(int32_t n, int field) const {
    const CatField* f = def->find(kIndexedGroup, field);
    if (!f) return std::string();
    return std::string(reinterpret_cast<const char*>(file->record(n) + f->offset), f->length);
  }
  // The places to look at: the header's, as far as the file holds them (a
  // header naming more is reported by check_data_header).
  int32_t places() const { return std::max(std::min(header.capacity, file->places()), 0); }
  // One mark per record place, for the chains that pass it.
  std::vector<bool> marks() const { return std::vector<bool>(static_cast<size_t>(places()) + 2); }
};

// The header is decoded once and kept by value, so reading other records through the same reader
// does not disturb it.
FileView view_of(const Company& c, int file) {
  FileView v;
  v.def = c.catalogue.find(file);
  auto it = c.files.find(file);
  if (!v.def || it == c.files.end()) return FileView{};
  v.file = it->second.get();
  v.header = decode_header(v.file->record(0));
  return v;
}

// A doubly linked chain from an owner: links both ways, the owner named in
// each record, keys ascending. Marks the records it passes in `claimed`.
// For the chain of transaction headers, each header must name its owner as
// its employee.
void check_chain(const Company& c, const FileView& owner, int owner_file, int32_t o,
                 int first_field, int last_field, const FileView& chain, int chain_file,
                 std::vector<bool>& claimed, Report& r, bool history, bool deduction) {
  const std::string oname = file_label(c, owner_file) + " record " + std::to_string(o);
  const std::string cname = file_label(c, chain_file);
  const int32_t first = static_cast<int32_t>(owner.number(o, first_field));
  const int32_t last = static_cast<int32_t>(owner.number(o, last_field));
  const std::string kind = cname + " chain";
  // An empty chain has 0 at both ends. With just one end set there is no telling where the chain
  // runs, so it is not followed.
  if ((first == 0) != (last == 0)) {
    r.problem(kind, oname + ": chain of " + cname + " has first " + std::to_string(first) +
                        " but last " + std::to_string(last));
    return;
  }
  // `prev` starts at 0, which the first record's own previous link must match, and which keeps the
  // first key from being compared with the empty ones below.
  int32_t prev = 0, n = first;
  std::array<uint8_t, kHistoryKeyLength> prev_key{}, prev_key_with_cost_center{};
  // For a file-11 chain, the first record whose key without cost center does not ascend, and the
  // one before it. Whether that is a problem is settled after the loop.
  int32_t descent = 0, descent_after = 0;
  bool ascends_as_job = true;
  std::vector<int32_t> passed;  // this chain's records, to tell a loop from a crossing
  while (n != 0) {
    // Also rejects link values outside the file, so it must come before `claimed` is indexed.
    if (!chain.in_use(n)) {
      r.problem(kind, oname + ": chain of " + cname + " reaches " + cname + " record " +
                          std::to_string(n) + ", which is not in use");
      return;
    }
    // `claimed` is shared by the chains of one set of owners, so it catches both a loop and a
    // record already taken by another owner's chain; `passed` tells which of the two it is.
    // Stopping here also ends the loop.
    if (claimed[n]) {
      const bool own = std::find(passed.begin(), passed.end(), n) != passed.end();
      r.problem(kind, oname + ": chain of " + cname + " reaches record " + std::to_string(n) +
                          (own ? " twice" : ", which belongs to another chain"));
      return;
    }
    claimed[n] = true;
    passed.push_back(n);
    if (static_cast<int64_t>(passed.size()) > chain.header.capacity) return;
    // A wrong back link is reported but the walk goes on, since it follows the next links alone.
    if (static_cast<int32_t>(chain.number(n, kFieldPrevious)) != prev) {
      r.problem(kind, cname + " record " + std::to_string(n) + ": previous is " +
                          std::to_string(static_cast<int32_t>(chain.number(n, kFieldPrevious))) +
                          ", the chain comes from " + std::to_string(prev));
    }
    if (static_cast<int32_t>(chain.number(n, kFieldOwner)) != o) {
      r.problem(kind, cname + " record " + std::to_string(n) + ": owner is " +
                          std::to_string(static_cast<int32_t>(chain.number(n, kFieldOwner))) +
                          ", it lies in the chain of " + oname);
    }
    if (chain_file == kFileTransactionHeaders) {
      // Uses a kind of its own because the text does not begin with a file name; mend_of maps it
      // back to the transaction header file.
      const int32_t e = static_cast<int32_t>(chain.number(n, kFieldHeaderEmployee));
      if (e != o) {
        r.problem("header employee",
                  cname + " record " + std::to_string(n) + ": employee " + std::to_string(e) +
                      " but it lies in the chain of employee " + std::to_string(o));
      }
    }
    if (history) {
      // Employees and cost centers own records in the same history files, so an owner number of 7
      // is ambiguous by itself. The owner file stored beside it tells record 7 of one from record
      // 7 of the other.
      int owner_kind = static_cast<int>(chain.number(
          n, deduction ? kFieldDeductionHistoryOwnerFile : kFieldEarningsHistoryOwnerFile));
      if (owner_kind != owner_file) {
        r.problem(kind, cname + " record " + std::to_string(n) + ": owner file is " +
                            std::to_string(owner_kind) + ", not " + std::to_string(owner_file));
      }
      const int code = static_cast<int>(
          chain.number(n, deduction ? kFieldDeductionHistoryCode : kFieldEarningsHistoryPayType));
      const std::string cc = chain.raw(n, kFieldHistoryCostCenter);
      std::string wc = deduction ? std::string() : chain.raw(n, kFieldHistoryWorkComp);
      const int union_number = static_cast<int>(chain.number(n, kFieldHistoryUnion));
      // Builds the key from the record's own fields. A null cost center or work comp leaves that
      // part out; deductions are keyed without work comp.
      auto key_of = [&](bool with_cost_center) {
        std::array<uint8_t, kHistoryKeyLength> key{};
        build_history_key(key.data(), code, with_cost_center ? cc.c_str() : nullptr,
                          deduction ? nullptr : wc.c_str(), union_number);
        return key;
      };
      // A cost center's chain leaves the cost center out of its keys; a
      // job (a record of the same file) keeps it, as an employee's chain
      // does. A file-11 chain may ascend either way.
      const auto key = key_of(owner_file != kOwnerCostCenter);
      const auto key_with_cost_center = key_of(true);
      // The arrays compare byte by byte from the front, and two equal keys do not count as
      // ascending.
      if (prev != 0 && !(prev_key < key)) {
        if (owner_file != kOwnerCostCenter) {
          r.problem(kind, cname + " record " + std::to_string(n) +
                              ": history key does not ascend after record " + std::to_string(prev));
        } else if (descent == 0) {
          descent = n;
          descent_after = prev;
        }
      }
      // Follows the second possible order alongside the first. A single descent rules out that
      // order for the whole chain.
      if (prev != 0 && !(prev_key_with_cost_center < key_with_cost_center)) ascends_as_job = false;
      prev_key = key;
      prev_key_with_cost_center = key_with_cost_center;
    }
    prev = n;
    n = static_cast<int32_t>(chain.number(n, kFieldNext));
  }
  // Reported when neither order held throughout. A chain that descends without the cost center but
  // ascends with it at every step is accepted as a job's.
  if (descent != 0 && !ascends_as_job) {
    r.problem(kind, cname + " record " + std::to_string(descent) +
                        ": history key does not ascend after record " +
                        std::to_string(descent_after));
  }
  // Reached when the walk got to a 0 link. A chain that broke off earlier has been reported
  // already and gets no second problem for its end. For an empty chain both values are 0.
  if (prev != last) {
    r.problem(kind, oname + ": last of the chain of " + cname + " is " + std::to_string(last) +
                        ", the chain ends at " + std::to_string(prev));
  }
}

// The pay types' and deduction codes' period amounts are the sums of the
// employees' history under them (cost center chains count the same pay
// again and are left out).
void check_code_totals(const Company& c, const FileView& earn, const std::vector<bool>& earn_owned,
                       const FileView& ded, const std::vector<bool>& ded_owned, Report& r) {
  const FileView pay_types = view_of(c, kFilePayTypes),
                 deductions = view_of(c, kFileDeductionCodes);
  // Without either code file there is nothing to compare with, so the totals of both are left out.
  if (!pay_types.def || !deductions.def) return;
  // The amount lies three fields after the hours of the same period, the offset check_chains also
  // uses for income.
  const int period_amount[3] = {kFieldEarningsHistoryMtdHours + 3,
                                kFieldEarningsHistoryQtdHours + 3,
                                kFieldEarningsHistoryYtdHours + 3};
  const char* period[3] = {"MTD", "QTD", "YTD"};
  // Sums by code number, one slot per period. The first use of a code creates its three sums as
  // zeros.
  std::map<int, std::array<double, 3>> paid, deducted;
  for (int32_t n = 1; n <= earn.places(); ++n) {
    // `earn_owned` was marked by the employees' chains alone, which is what keeps out records that
    // lie just in a cost center's chain.
    if (!earn_owned[n] || !earn.in_use(n)) continue;
    auto& t = paid[static_cast<int>(earn.number(n, kFieldEarningsHistoryPayType))];
    for (int p = 0; p < 3; ++p) t[p] += earn.number(n, period_amount[p]);
  }
  for (int32_t n = 1; n <= ded.places(); ++n) {
    if (!ded_owned[n] || !ded.in_use(n)) continue;
    auto& t = deducted[static_cast<int>(ded.number(n, kFieldDeductionHistoryCode))];
    // Deduction history keeps its three periods two fields apart, so the MTD, QTD and YTD amounts
    // are at +0, +2 and +4.
    for (int p = 0; p < 3; ++p) t[p] += ded.number(n, kFieldDeductionHistoryMtd + 2 * p);
  }
  auto compare = [&](const FileView& codes, int file,
                     const std::map<int, std::array<double, 3>>& sums, const int fields[3]) {
    for (int32_t n = 1; n <= codes.places(); ++n) {
      if (!codes.in_use(n)) continue;
      // A code is the number of its record: the sum for pay type 12 is compared with record 12.
      // Sums under a code whose record is not in use are not compared.
      auto it = sums.find(n);
      for (int p = 0; p < 3; ++p) {
        // A code without any history should show 0, so an amount left standing on it is reported.
        const double want = it == sums.end() ? 0 : it->second[p];
        const double have = codes.number(n, fields[p]);
        if (std::fabs(have - want) > kTotalsTolerance) {
          std::ostringstream s;
          s << file_label(c, file) << " record " << n << ": " << period[p] << " amount " << have
            << ", the employees' history sums to " << want;
          r.problem("totals", s.str());
        }
      }
    }
  };
  const int pay_fields[3] = {kFieldPayTypeMtdHours + 3, kFieldPayTypeQtdHours + 3,
                             kFieldPayTypeYtdHours + 3};
  const int ded_fields[3] = {kFieldDeductionMtdAmount, kFieldDeductionMtdAmount + 2,
                             kFieldDeductionMtdAmount + 4};
  compare(pay_types, kFilePayTypes, paid, pay_fields);
  compare(deductions, kFileDeductionCodes, deducted, ded_fields);
}

// The employees' chains go first because the code totals need their marks; the search for orphans
// needs the cost centers' marks as well. If one of the six files is not available, no chain is
// checked.
void check_chains(const Company& c, const CheckOptions& opt, Report& r) {
  FileView emp = view_of(c, kFileEmployeeMaster), cc = view_of(c, kFileCostCenterJob),
           ded = view_of(c, kFileDeductionHistory), earn = view_of(c, kFileEarningsHistory),
           head = view_of(c, kFileTransactionHeaders), line = view_of(c, kFileTransactionLines);
  if (!emp.def || !ded.def || !earn.def || !head.def || !line.def || !cc.def) return;
  // One bit per record place of each chained file: which chains passed it.
  std::vector<bool> ded_owned = ded.marks(), earn_owned = earn.marks(), head_owned = head.marks(),
                    line_owned = line.marks(), ded_cc = ded.marks(), earn_cc = earn.marks();
  for (int32_t e = 1; e <= emp.places(); ++e) {
    if (!emp.in_use(e)) continue;
    check_chain(c, emp, kFileEmployeeMaster, e, kFieldDeductionHistoryFirst,
                kFieldDeductionHistoryLast, ded, kFileDeductionHistory, ded_owned, r, true, true);
    check_chain(c, emp, kFileEmployeeMaster, e, kFieldEarningsHistoryFirst,
                kFieldEarningsHistoryLast, earn, kFileEarningsHistory, earn_owned, r, true, false);
    check_chain(c, emp, kFileEmployeeMaster, e, kFieldTransactionFirst, kFieldTransactionLast, head,
                kFileTransactionHeaders, head_owned, r, false, false);
    if (opt.totals) {
      const int base[3] = {kFieldMtdHours, kFieldQtdHours, kFieldYtdHours};
      const int hist[3] = {kFieldEarningsHistoryMtdHours, kFieldEarningsHistoryQtdHours,
                           kFieldEarningsHistoryYtdHours};
      const char* period[3] = {"MTD", "QTD", "YTD"};
      double hours[3] = {0, 0, 0}, income[3] = {0, 0, 0};
      int32_t n = static_cast<int32_t>(emp.number(e, kFieldEarningsHistoryFirst));
      // This second walk over the chain sets no marks, so the step count is what ends it when the
      // links form a loop. A link to a record not in use ends it too, and the sums then cover the
      // part before it.
      for (int32_t steps = 0; n != 0 && earn.in_use(n) && steps <= earn.header.capacity; ++steps) {
        for (int p = 0; p < 3; ++p) {
          hours[p] += earn.number(n, hist[p]);
          income[p] += earn.number(n, hist[p] + 3);
        }
        n = static_cast<int32_t>(earn.number(n, kFieldNext));
      }
      for (int p = 0; p < 3; ++p) {
        double h = emp.number(e, base[p] + kPeriodOffsetHours),
               in = emp.number(e, base[p] + kPeriodOffsetIncome);
        // One message covers hours and income of a period, so a difference in either shows both
        // pairs of figures.
        if (std::fabs(h - hours[p]) > kTotalsTolerance ||
            std::fabs(in - income[p]) > kTotalsTolerance) {
          std::ostringstream s;
          s << file_label(c, kFileEmployeeMaster) << " record " << e << ": " << period[p]
            << " hours " << h << " and income " << in << ", its earnings history sums to "
            << hours[p] << " and " << income[p];
          r.problem("totals", s.str());
        }
      }
    }
  }
  for (int32_t o = 1; o <= cc.places(); ++o) {
    if (!cc.in_use(o)) continue;
    // Cost centers mark separate lists, since a history record may lie in an employee's chain and
    // a cost center's chain at once. With shared marks the second chain would be reported as a
    // crossing.
    check_chain(c, cc, kFileCostCenterJob, o, kFieldDeductionHistoryFirst,
                kFieldDeductionHistoryLast, ded, kFileDeductionHistory, ded_cc, r, true, true);
    check_chain(c, cc, kFileCostCenterJob, o, kFieldEarningsHistoryFirst, kFieldEarningsHistoryLast,
                earn, kFileEarningsHistory, earn_cc, r, true, false);
  }
  // A record in use is an orphan when neither list marks it; `b` is null for files that have one
  // set of owners. Being in just one of two possible chains is not reported.
  auto orphans = [&](const FileView& v, int file, const std::vector<bool>& a,
                     const std::vector<bool>* b) {
    for (int32_t n = 1; n <= v.places(); ++n) {
      if (!a[n] && (!b || !(*b)[n]) && v.in_use(n)) {
        r.problem(file_label(c, file) + " orphans",
                  file_label(c, file) + " record " + std::to_string(n) + " lies in no chain");
      }
    }
  };
  if (opt.totals) check_code_totals(c, earn, earn_owned, ded, ded_owned, r);
  orphans(ded, kFileDeductionHistory, ded_owned, &ded_cc);
  orphans(earn, kFileEarningsHistory, earn_owned, &earn_cc);
  orphans(head, kFileTransactionHeaders, head_owned, nullptr);
  // Line chains hang from the headers: single links, each line in one chain.
  for (int32_t h = 1; h <= head.places(); ++h) {
    if (!head.in_use(h)) continue;
    // A header has one chain of earnings and one of deductions. Both mark the same list, so a line
    // that lies in both is found as well as a loop.
    for (int field : {kFieldHeaderFirstEarning, kFieldHeaderFirstDeduction}) {
      int32_t n = static_cast<int32_t>(head.number(h, field));
      while (n != 0) {
        if (!line.in_use(n)) {
          r.problem("line chain", file_label(c, kFileTransactionHeaders) + " record " +
                                      std::to_string(h) + ": line chain reaches " +
                                      file_label(c, kFileTransactionLines) + " record " +
                                      std::to_string(n) + ", which is not in use");
          break;
        }
        if (line_owned[n]) {
          r.problem("line chain", file_label(c, kFileTransactionHeaders) + " record " +
                                      std::to_string(h) + ": line chain reaches " +
                                      file_label(c, kFileTransactionLines) + " record " +
                                      std::to_string(n) + " a second time");
          break;
        }
        line_owned[n] = true;
        n = static_cast<int32_t>(line.number(n, kFieldNext));
      }
    }
  }
  // Lines behind the point where a chain broke off were not marked, so one broken link can also
  // bring the lines after it up here as orphans.
  orphans(line, kFileTransactionLines, line_owned, nullptr);
}

// A day number with the calendar's text beside it; a number outside the
// calendar is named so rather than shown as its nearest day.
std::string shown_day(int32_t day) {
  std::string text = std::to_string(day);
  if (day < 0 || day > kLastDay) return text + " (not a day of the calendar)";
  return text + " (" + date_to_text(day) + ")";
}

std::string shown_value(const CatField& f, const uint8_t* record, bool machine = false) {
  // The machine form skips the calendar text, and a day then falls through to the whole numbers
  // below.
  if (f.type == kTypeDay && !machine)
    return shown_day(static_cast<int32_t>(field_number(f, record)));
  switch (f.type) {
    case kTypeText:
      return quote_text(field_text(f, record));
    case kTypeDouble:
    case kTypeHours:
    case kTypeFixed: {
      char buf[48];
      // Four decimals, the precision at which the record layer stores a double: 12.5 is shown as
      // 12.5000.
      std::snprintf(buf, sizeof buf, "%.4f", field_number(f, record));
      return buf;
    }
    case kTypeShort:
    case kTypeByte:
    case kTypeDay:
    case kTypeLong:
      return std::to_string(static_cast<long>(field_number(f, record)));
    default:
      // Types not listed above are shown as their stored bytes, untrimmed and quoted.
      return quote_text(std::string(reinterpret_cast<const char*>(record + f.offset), f.length));
  }
}

// Accepts "all", a number or N-M. "all" begins at 0 and so includes the control record; "5" gives
// 5 to 5 and "7-3" is refused. An upper end beyond `highest` is left for the caller to refuse.
bool parse_range(const std::string& text, int32_t highest, int32_t& low, int32_t& high) {
  if (text == "all") {
    low = 0;
    high = highest;
    return true;
  }
  size_t dash = text.find('-');
  try {
    size_t used = 0;
    if (dash == std::string::npos) {
      low = high = std::stoi(text, &used);
      // std::stoi stops at the first character it cannot use, so the count of characters used must
      // cover the whole text: "5x" uses one of two and fails.
      return used == text.size() && low >= 0;
    }
    // With nothing before or after the dash, as in "-3" or "3-", std::stoi throws and the text is
    // refused by the catch below.
    low = std::stoi(text.substr(0, dash), &used);
    if (used != dash) return false;
    high = std::stoi(text.substr(dash + 1), &used);
    return used == text.size() - dash - 1 && low >= 0 && high >= low;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Takes a file number or a file name with or without folders. `company` is set from a name and
// left as it was for a plain number, so the caller's choice stands.
bool parse_file_argument(const std::string& text, int& file, std::string& company,
                         std::string& error) {
  if (!text.empty() && text.size() <= 2 &&
      std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    file = std::stoi(text);
    if (file >= 1) return true;
  }
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is taken
  // as the name.
  std::string name = text.substr(text.find_last_of('/') + 1);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string prefix = Company{}.prefix;
  auto digits = [&](size_t at) {
    return std::isdigit(static_cast<unsigned char>(name[at])) &&
           std::isdigit(static_cast<unsigned char>(name[at + 1]));
  };
  // The length is tested first, which keeps the digit tests within the name. In VNPY0102.DAT, 12
  // characters, the company 01 stands at position 4, the file 02 at 6 and the ending at 8.
  if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0 ||
      !digits(prefix.size()) || !digits(prefix.size() + 2) ||
      name.compare(prefix.size() + 4, 4, ".DAT") != 0) {
    error = "'" + text + "' is neither a file number (1 to 99) nor a file name such as " + prefix +
            "0101.DAT";
    return false;
  }
  file = std::stoi(name.substr(prefix.size() + 2, 2));
  if (file < 1) {
    error = "'" + text + "' names file 00, which no catalogue holds";
    return false;
  }
  company = name.substr(prefix.size(), 2);
  return true;
}

namespace {

// What mends the problems of `kind` (as check_company names its kinds:
// a file's name and what was wrong with it, or a word of its own).
std::string mend_of(const Company& c, const std::string& dir, const std::string& kind) {
  const std::string restore =
      "restore the company from its last backup (vndata restore), then run vndata check " + dir;
  if (kind == "totals") {
    return "no vndata command changes a figure: when the figures above were damaged, " + restore;
  }
  if (kind == "catalogue") return "install the company's catalogue again (vninstall)";
  // Stays 0 for a kind that names no file of this company; no catalogue entry is then found and no
  // remedy is given.
  int file = 0;
  const std::string stem = c.prefix + c.code;
  if (kind == "header employee") {
    file = kFileTransactionHeaders;
  } else if (kind == "line chain") {
    file = kFileTransactionLines;
  } else if (kind.compare(0, stem.size(), stem) == 0 && kind.size() >= stem.size() + 2) {
    // A kind such as "VNPY0105.DAT keys" has its file number in the two digits after prefix and
    // code, here 5. The kinds made elsewhere in the check must keep to this form for a remedy to
    // be found.
    file = std::atoi(kind.substr(stem.size(), 2).c_str());
  }
  const CatFile* def = c.catalogue.find(file);
  if (def == nullptr) return "";
  const std::string name = file_label(c, file);
  // The word at the end of a kind tells what was wrong, so changing such an ending where a problem
  // is reported means changing it here too.
  auto ends = [&](const char* what) {
    const size_t n = std::strlen(what);
    return kind.size() >= n && kind.compare(kind.size() - n, n, what) == 0;
  };
  // Comes before the repairs: a file in use was not checked, so there is no finding that a rebuild
  // would answer.
  if (ends(" in use")) {
    return "run vndata check " + dir + " again when no program has " + name + " open";
  }
  if (def->kind == kKindLogFile) return "no command rebuilds a log: " + restore;
  // The general remedy for index and data files, after the cases that a rebuild cannot answer have
  // been taken out.
  const std::string rebuild = "vndata rebuild " + dir + " " + name;
  // The lines do not name their transaction: their chains cannot be linked
  // again, only brought back.
  if (file == kFileTransactionLines &&
      (kind == "line chain" || ends(" orphans") || ends(" mark"))) {
    return restore + " (vndata rebuild " + dir + " " + name + " then takes the mark away)";
  }
  return rebuild;
}

// The damage marks of the company's files, the files a killed rebuild left
// beside them, and the files another station holds, which are not checked.
// Returns the numbers of the files held.
std::set<int> check_surroundings(const Company& c, Report& r) {
  std::set<int> held;
  for (const auto& [file, path] : c.names) {
    const std::string name = file_label(c, file);
    std::vector<char> open_name(path.begin(), path.end());
    open_name.push_back('\0');
    int handle = -1;
    // Opening the file and looking at the status is how a hold by another station is noticed.
    // Other failures are passed over here, as open_company has already opened each file for
    // reading.
    if (file_open(open_name.data(), kModeShared, &handle) == kFopInUse) {
      held.insert(file);
      r.problem(name + " in use", name + ": in use by another station, not checked");
    } else if (handle >= 0) {
      (void)file_close(handle);  // only read
    }
    // With an error code the existence test reports trouble there instead of throwing, and a
    // folder that cannot be looked into counts as no leftover.
    std::error_code ignored;
    const std::string fresh = std::filesystem::path(path).replace_extension(".NEW").string();
    // While another station holds the file a rebuild may be making it.
    if (held.count(file) == 0 && std::filesystem::exists(fresh, ignored)) {
      r.problem(name + " leftover", std::filesystem::path(fresh).filename().string() +
                                        ": left beside " + name + " by a rebuild that did not end");
    }
    // A missing mark file is the normal case: the stream then fails to open and nothing is
    // reported.
    std::ifstream mark(damage_mark_path(path));
    std::string line;
    if (mark && std::getline(mark, line)) {
      std::string what;
      // When the mark's text yields no description, its raw first line is shown instead.
      parse_damage_mark(line, &what);
      r.problem(name + " mark", name + ": marked damaged, no change of it is saved: " +
                                    (what.empty() ? line : what));
    }
  }
  return held;
}

}  // namespace

int check_company(const std::string& dir, const CheckOptions& options, std::ostream& out) {
  Company c;
  std::string error;
  if (!open_company(dir, options.company, true, c, error)) {
    out << error << '\n';
    return 1;
  }
  Report r(out, options.report_limit,
           [&](const std::string& kind) { return mend_of(c, dir, kind); });
  // Set before check_surroundings makes the first file_open; system_index_check explains why the
  // probes are not wanted.
  system_checked = true;
  const std::set<int> held = check_surroundings(c, r);
  // The keys met in each usable index's tree, to be compared with its data
  // file's records.
  std::map<int, std::unique_ptr<KeySorter>> index_keys;
  for (const auto& def : c.catalogue.files) {
    if (held.count(def.number) != 0) continue;
    RecordReader& f = *c.files.at(def.number);
    if (def.kind == kKindIndexFile) {
      auto keys = std::make_unique<KeySorter>(def.key_length, std::string());
      bool usable = false;
      check_index_tree(
          c, def, f, r, [&](const uint8_t* k) { keys->add(k); }, usable);
      // The keys wait on disk until their data file's records are read.
      if (usable && keys->put_aside()) index_keys[def.number] = std::move(keys);
      // The record layer's check runs in addition to the walk above, and also when the header kept
      // that walk from being made.
      for (const auto& p : system_index_check(c.names[def.number], def.record_length)) {
        r.problem(file_label(c, def.number) + " record layer",
                  file_label(c, def.number) + ": " + p);
      }
    } else if (def.kind == kKindLogFile) {
      const std::string name = file_label(c, def.number);
      // The entries themselves are not needed, so their receiver does nothing; what counts are the
      // problems met on the way.
      walk_change_log(
          f, name, [](int32_t, const ChangeLogEntry&) {},
          [&](const std::string& text) { r.problem(name + " log", text); });
      // Problems go into the report, while notes are printed at once and do not count toward the
      // result.
      check_log_anchors(
          f, name, installation_anchor_file(dir, c.names[def.number]),
          [&](const std::string& text) { r.problem(name + " log", text); },
          [&](const std::string& text) { out << "note: " << text << '\n'; });
    } else {
      check_data_header(c, def, f, r);
    }
  }
  // A second pass, because an index may stand before or after its data file in the catalogue and
  // its keys must have been collected first.
  for (const auto& def : c.catalogue.files) {
    for (const auto& ix : def.indexes) {
      const CatFile* index = c.catalogue.find(ix.file);
      if (!index) {
        r.problem("catalogue", file_label(c, def.number) + ": index file " +
                                   std::to_string(ix.file) + " is not in the catalogue");
        continue;
      }
      auto it = index_keys.find(ix.file);
      if (it != index_keys.end() && held.count(def.number) == 0) {
        check_keys(c, def, *index, *it->second, r);
        // Removed once compared, which lets go of the sorter and its stored keys before the next
        // index is taken up.
        index_keys.erase(it);
      }
    }
  }
  // The chains run through the employees, the cost centers, the
  // transactions and the history: all of them, or none.
  bool chains_free = true;
  for (int file : {kFileEmployeeMaster, kFileCostCenterJob, kFileTransactionHeaders,
                   kFileTransactionLines, kFileDeductionHistory, kFileEarningsHistory}) {
    if (held.count(file) != 0) chains_free = false;
  }
  if (chains_free) check_chains(c, options, r);
  // finish prints the remainders and remedies, so it must run before the closing line with the
  // total.
  int problems = r.finish();
  out << "company " << options.company << ": "
      << (problems == 0   ? std::string("no problems")
          : problems == 1 ? std::string("1 problem")
                          : std::to_string(problems) + " problems")
      << '\n';
  return problems;
}

int dump_records(const std::string& dir, int file, const std::vector<std::string>& records,
                 const DumpOptions& options, std::ostream& out, std::ostream& err) {
  Company c;
  std::string error;
  if (!open_company(dir, options.company, false, c, error)) {
    err << error << '\n';
    return 1;
  }
  const CatFile* def = c.catalogue.find(file);
  if (!def) {
    err << "file " << file << " is not in the catalogue\n";
    return 1;
  }
  RecordReader f;
  if (!f.open(c.names[file], def->record_length, error)) {
    err << error << '\n';
    return 1;
  }
  if (def->kind == kKindIndexFile) {
    err << file_label(c, file) << " is an index file; use vndata index\n";
    return 1;
  }
  DataFileHeader h = decode_header(f.record(0));
  // The smaller of the two, so neither a header that claims too much nor places beyond the
  // capacity are printed.
  const int32_t last = std::min<int32_t>(f.places(), h.capacity);
  std::vector<std::pair<int32_t, int32_t>> ranges;
  // Without arguments the control record is left out, unlike with "all", which starts at 0.
  if (records.empty()) ranges.push_back({1, last});
  for (const auto& text : records) {
    int32_t low = 0, high = 0;
    // All arguments are tested before the first record is printed, so a mistake in the last one
    // leaves no half-finished output.
    if (!parse_range(text, last, low, high)) {
      err << "'" << text << "' is not a record number, a range N-M or all\n";
      return 1;
    }
    if (high > last) {
      err << "record " << high << " is beyond the file's " << last << " records\n";
      return 1;
    }
    ranges.push_back({low, high});
  }
  const std::string name = file_label(c, file);
  for (const auto& [low, high] : ranges) {
    for (int32_t n = low; n <= high; ++n) {
      const uint8_t* rec = f.record(n);
      if (!rec) {
        err << name << ": record " << n << " cannot be read\n";
        return 1;
      }
      // Record 0 is laid out by the control group and the others by the indexed group; fields of
      // the other group are skipped below, as their offsets do not apply.
      const int group = n == 0 ? kControlGroup : kIndexedGroup;
      if (n > 0 && is_free_image(rec)) {
        // Free places are shown on request, and also when the caller named records, so that asking
        // for a free record gets an answer.
        if (options.free_records || records.size() > 0) {
          if (options.machine) {
            // Keeps the five columns of the field lines (record, group, field, type, value), with
            // dashes where a free place has nothing to give.
            out << n << "\t-\t-\t-\tfree\n";
          } else {
            out << name << " record " << n << ": free\n";
          }
        }
        continue;
      }
      if (!options.machine)
        out << name << " record " << n << (n == 0 ? " (control record)" : "") << '\n';
      for (const auto& fd : def->fields) {
        if (fd.group != group) continue;
        if (options.machine) {
          out << n << '\t' << group << '\t' << fd.number << '\t' << fd.type << '\t'
              << shown_value(fd, rec, true) << '\n';
        } else {
          char label[64];
          std::snprintf(label, sizeof label, "  %5d %-26s ", fd.number,
                        field_label(file, group, fd.number).c_str());
          out << label << shown_value(fd, rec) << '\n';
        }
      }
    }
  }
  return 0;
}

int walk_index(const std::string& dir, int file, const std::string& company, std::ostream& out,
               std::ostream& err) {
  Company c;
  std::string error;
  if (!open_company(dir, company, false, c, error)) {
    err << error << '\n';
    return 1;
  }
  const CatFile* def = c.catalogue.find(file);
  if (!def || def->kind != kKindIndexFile) {
    err << "file " << file << " is not an index file of the catalogue\n";
    return 1;
  }
  RecordReader f;
  if (!f.open(c.names[file], def->record_length, error)) {
    err << error << '\n';
    return 1;
  }
  // Problems are gathered here and written to `err` after the walk, so they do not break into the
  // keys printed on `out`.
  std::ostringstream problems;
  Report r(problems, 20);
  // An index lists its key fields but the data file's entry describes how they are stored. Without
  // that data file the index's own entries are used.
  const CatFile* data = c.catalogue.find(index_owner(c.catalogue, file));
  bool usable = false;
  // Keys are printed in tree order as the walk meets them.
  check_index_tree(
      c, *def, f, r,
      [&](const uint8_t* k) {
        // The key's fields lie one after another in the order of the index's entry. With lengths 6
        // and 4 the second starts at byte 6; the last four bytes of the key are the record number.
        int offset = 0;
        std::string shown;
        for (const auto& kf : def->fields) {
          const CatField* df = data ? data->find(kIndexedGroup, kf.number) : nullptr;
          CatField at = df ? *df : kf;
          // shown_value adds the field's offset to the pointer it gets. That offset belongs to the
          // data record, while the pointer here already stands on the field within the key.
          at.offset = 0;
          if (!shown.empty()) shown += ' ';
          shown += shown_value(at, k + offset);
          offset += kf.length;
        }
        out << shown << " -> " << get_be32s(k + def->key_length - 4) << '\n';
      },
      usable);
  // finish must run before the text is taken, since it still adds the line for problems beyond the
  // limit of 20.
  const int found = r.finish();
  if (found != 0) err << problems.str();
  return found == 0 ? 0 : 1;
}

int print_source(const std::string& dir, const std::string& what, std::ostream& out,
                 std::ostream& err) {
  std::string path;
  // Both sources are files of the installation as a whole, found under its files folder, so no
  // company is opened.
  if (what == "screens") {
    path = dir + "/files/VNPYSCFM.DAT";
  } else if (what == "layouts") {
    path = dir + "/files/VNPY00PL.DAT";
  } else {
    err << "'" << what << "' is neither screens nor layouts\n";
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::string error, text;
  if (!read_bytes(path, bytes, error)) {
    err << error << '\n';
    return 1;
  }
  bool ok =
      what == "screens" ? screens_source(bytes, text, error) : layouts_source(bytes, text, error);
  // The text is printed only when the whole file was converted, so a damaged file gives an error
  // and no partial source.
  if (!ok) {
    err << path << ": " << error << '\n';
    return 1;
  }
  out << text;
  return 0;
}

// The key index against SQLite on the same random keys: records added with
// one maintained index through record_op 'A' and looked up at random with
// find_key, against an indexed SQLite table (once per statement, autocommit,
// and once in a single transaction); and the look-ups against LMDB's get of
// the same keys, each in a read transaction of its own as each find stands
// alone. Counts the platform's system calls per
// operation of ours. With --procs, 1, 2, 4, 8 and 16 processes add and find on the
// same files at once.
//
// Then like against like: each of our adds is a unit of its own, written
// through the station's journal, as an autocommit insert is a transaction of
// its own, both atomic and both into files laid out in advance (ours at
// their capacity, SQLite's pages freed by a delete of as many rows); without
// syncing against SQLite's WAL with synchronous=NORMAL, with syncing against
// its WAL and its rollback journal with synchronous=FULL, and the floor of
// one 4 KB write and fdatasync. The sides take turns over five rounds and
// the median of each is reported, with our syncs a unit (the checkpoint that
// syncs the files at the end included). The synced comparison adds
// --synced-keys records (each add waits for the disk).
//
//   index_bench [--keys N] [--synced-keys M] [--dir D]
//   index_bench --procs [--keys N] [--dir D]
#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/raw_files.h"
#include "platform/syscall_counts.h"
#include "records/data_file_header.h"
#include "records/field_access.h"
#include "records/index_check.h"
#include "records/index_node.h"
#include "records/journal.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "tools/command_line.h"

namespace {

// A record is the 30-byte key text followed by the 10-byte spare text, 40 bytes. The index is
// declared with keys of 34 bytes, four more than the text, while find_record searches with the 30
// text bytes alone.
constexpr int kKeyText = 30;
constexpr int kSpareText = 10;
constexpr int kRecordLength = kKeyText + kSpareText;
constexpr int kKeyLength = kKeyText + 4;
// Sets both the size of an index node and, through create_files, how many nodes the index file
// gets.
constexpr int kNodeKeys = 64;
constexpr int kMaxLevels = 8;
constexpr int kDataFileNo = 5;
constexpr int kIndexFileNo = 6;
constexpr int kKeyField = 1;
constexpr int kSpareField = 2;
constexpr int kDataGroup = 2;
constexpr int kKeyGroup = 1;
constexpr char kPrefix[] = "VNPY";
constexpr char kCompany[] = "01";
// Fixed so that every run draws the same keys. The --procs workers depend on it: they rebuild the
// preloaded keys from this seed instead of being handed them.
constexpr uint32_t kSeed = 20261224;
constexpr int kProcCounts[] = {1, 2, 4, 8, 16};
// An odd number, so that the median is one measured round and not a choice between two.
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// Handles of the open pair, -1 until opened. They also serve as subscripts into file_slots.
struct Files {
  int data = -1;
  int index = -1;
};

// Ends the process at once with exit code 1, without closing files or removing the bench
// directory. In a worker that exit code is what tells run_procs that a station failed.
[[noreturn]] void fail(const char* what, long detail) {
  std::fprintf(stderr, "index-bench: %s (%ld)\n", what, detail);
  std::exit(1);
}

// The same count and seed give the same keys, and a smaller count gives the beginning of the same
// series. Repeats are not looked for: the checks that key i is record i + 1 rely on 36^30 possible
// texts making one practically impossible.
std::vector<std::string> random_keys(int count, uint32_t seed) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 rng(seed);
  // The array has 37 bytes with its terminating zero, so the last letter to pick is at 35.
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
  std::vector<std::string> keys(static_cast<size_t>(count));
  for (std::string& key : keys) {
    key.resize(kKeyText);
    for (char& c : key) c = kAlphabet[pick(rng)];
  }
  return keys;
}

// File 5 becomes VNPY0105.DAT. The prefix and company must be the ones fill_slot puts into the
// slot.
std::string file_path(const std::string& dir, int file_no) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%s%02d.DAT", kPrefix, kCompany, file_no);
  return dir + "/" + name;
}

// Writes a file of `capacity` free records of `length` bytes under
// `record0`, as the utility programs create them.
void write_empty_file(const std::string& path, int length, int32_t capacity,
                      const std::vector<uint8_t>& record0) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> record = record0;
  // Record 0 takes a full record length, whatever the header's own size, so record n starts at
  // byte n * length: data record 1 at byte 40.
  record.resize(static_cast<size_t>(length), 0);
  out.write(reinterpret_cast<const char*>(record.data()), length);
  std::vector<uint8_t> free_image(static_cast<size_t>(length));
  // One free image serves every record, in the data file as well as in the index.
  make_free_node(free_image.data(), length);
  for (int32_t n = 1; n <= capacity; ++n) {
    out.write(reinterpret_cast<const char*>(free_image.data()), length);
  }
  if (!out) fail("cannot write the files", 0);
}

// The index file's record length. The file as written and the slot that describes it both take it
// from here, so they cannot differ.
int node_length() { return node_bytes(kNodeKeys, kKeyLength); }

void create_files(const std::string& dir, int32_t records) {
  std::vector<uint8_t> data0(kHeaderSize);
  encode_header(DataFileHeader{1, 0, records, 0}, data0.data());
  write_empty_file(file_path(dir, kDataFileNo), kRecordLength, records, data0);

  // Room for nodes only half full, 32 keys each, and 32 nodes more: 100000 records give 3125 + 32
  // = 3157 nodes.
  const int32_t nodes = records / (kNodeKeys / 2) + 2 * kMaxLevels + 16;
  std::vector<uint8_t> index0(kIndexHeaderSize, 0);
  IndexHeader h;
  h.capacity = nodes;
  h.key_length = kKeyLength;
  h.node_keys = kNodeKeys;
  h.max_levels = kMaxLevels;
  put_index_header(index0.data(), h);
  write_empty_file(file_path(dir, kIndexFileNo), node_length(), nodes, index0);
}

// Describes one field. The buffers are stored as arena references and not as pointers, with 0 for
// a field that has none, so any buffer passed in must come from the arena.
FieldDesc field(int field_no, int group, char type, int length, char key_flag, uint8_t* data,
                uint8_t* prev) {
  FieldDesc f{};
  f.field_no = static_cast<int16_t>(field_no);
  f.group = static_cast<uint8_t>(group);
  f.data_type = static_cast<uint8_t>(type);
  f.length = static_cast<uint8_t>(length);
  f.key_flag = key_flag;
  f.data = data == nullptr ? 0 : arena_ref(data);
  f.prev = prev == nullptr ? 0 : arena_ref(prev);
  return f;
}

// Copies the descriptions into the arena behind one another and closes them with an end entry, so
// two fields take three entries. The table lives until arena_reset.
uint32_t field_table(const std::vector<FieldDesc>& fields) {
  const int size = static_cast<int>((fields.size() + 1) * sizeof(FieldDesc));
  uint8_t* table = arena_alloc(size);
  if (table == nullptr) fail("no arena memory", size);
  FieldDesc end{};
  end.field_no = kFieldTableEnd;
  end.group = end.data_type = end.length = 255;
  // Runs one step past the last field on purpose: that step writes the end entry.
  for (size_t i = 0; i <= fields.size(); ++i) {
    const FieldDesc& f = i < fields.size() ? fields[i] : end;
    std::memcpy(table + i * sizeof(FieldDesc), &f, sizeof f);
  }
  return arena_ref(table);
}

void fill_slot(int handle, int length, int file_no, char kind, uint32_t fields) {
  FileSlot& slot = file_slots[handle];
  // Wipes whatever the slot held, so anything beyond the values set here, such as the index list,
  // has to be filled in after this call.
  std::memset(&slot, 0, sizeof slot);
  slot.record_length = static_cast<uint16_t>(length);
  slot.file_no = static_cast<uint8_t>(file_no);
  slot.access = 0;
  slot.fields = fields;
  // The sizes include the terminating zero, so both texts are stored terminated.
  std::memcpy(slot.file_prefix, kPrefix, sizeof kPrefix);
  std::memcpy(slot.file_company, kCompany, sizeof kCompany);
  slot.kind = kind;
}

// Opens the data file and its index shared and lays out their slots as
// the catalogue would: a 30-byte key text (the primary key, maintained
// through index file 6) and a 10-byte text.
Files open_bench_files(const std::string& dir) {
  Files f;
  std::string data_name = file_path(dir, kDataFileNo);
  std::string index_name = file_path(dir, kIndexFileNo);
  if (file_open(data_name.data(), kModeShared, &f.data) != 0) fail("cannot open the data file", 0);
  if (file_open(index_name.data(), kModeShared, &f.index) != 0) fail("cannot open the index", 0);

  // 70 bytes in one piece: the key text at 0, the spare text at 30, and from 40 a second key-sized
  // area that the key field names as its previous value.
  uint8_t* record = arena_alloc(kRecordLength + kKeyText);
  if (record == nullptr) fail("no arena memory", kRecordLength);
  std::memset(record, ' ', kRecordLength + kKeyText);
  const uint32_t data_fields = field_table(
      {field(kKeyField, kDataGroup, 'T', kKeyText, kKeyPrimary, record, record + kRecordLength),
       field(kSpareField, kDataGroup, 'T', kSpareText, kKeyNone, record + kKeyText, nullptr)});
  fill_slot(f.data, kRecordLength, kDataFileNo, kRecordFileKind, data_fields);
  // Has to follow fill_slot, which clears the slot. The two entries belong together: the index's
  // file number, then its class.
  file_slots[f.data].indexes[0] = kIndexFileNo;
  file_slots[f.data].indexes[1] = kClassPrimary;

  // The index's field gets no buffers, since find_record hands its search key over directly.
  const uint32_t index_fields =
      field_table({field(kKeyField, kKeyGroup, 'T', kKeyText, kKeyNone, nullptr, nullptr)});
  fill_slot(f.index, node_length(), kIndexFileNo, 'I', index_fields);
  return f;
}

void close_bench_files(Files& f) {
  (void)file_close(f.data);
  (void)file_close(f.index);
  clear_file_slots();
  arena_reset();
}

int32_t add_record(const Files& f, const std::string& key) {
  (void)put_field(kDataGroup, kKeyField, key.c_str(), f.data);
  (void)put_field(kDataGroup, kSpareField, "0123456789", f.data);
  int32_t record = 0;
  const int status = record_op(kDataGroup, record, f.data, kOpAdd);
  if (status != 0) fail("record_op 'A' failed", status);
  return record;
}

int32_t find_record(const Files& f, const std::string& key) {
  uint8_t buffer[kMaxKeyLength];
  std::memcpy(buffer, key.data(), kKeyText);
  return find_key(buffer, kKeyText, kFindEqual, f.index).record;
}

// Calls since the last reset. Mapped reads are left out because they are copies from memory and
// not system calls; print_counts shows them separately.
long total_syscalls() {
  const SyscallCounts& c = syscall_counts;
  return c.opens + c.closes + c.reads + c.writes + c.lock_calls + c.lock_tests + c.seeks + c.syncs +
         c.map_calls;
}

// Works on the global counters as they stand, so the caller must print before anything else
// counts, or put saved counters back first as compare_units does. The number of operations must
// not be 0.
void print_counts(const char* what, long ops) {
  const SyscallCounts& c = syscall_counts;
  const double n = static_cast<double>(ops);
  std::printf(
      "  %-7s per op: reads %.2f writes %.2f syncs %.2f seeks %.2f lock calls %.2f lock tests "
      "%.2f map calls %.4f (mapped reads %.2f)\n",
      what, c.reads / n, c.writes / n, c.syncs / n, c.seeks / n, c.lock_calls / n, c.lock_tests / n,
      c.map_calls / n, c.mapped_reads / n);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Averages per operation: microseconds and system calls.
struct OursResult {
  double insert_us = 0;
  double find_us = 0;
  double insert_calls = 0;
  double find_calls = 0;
};

// Creates the files, times the adds, then times the finds on the files just filled. The order must
// hold each subscript of the keys once, as the find average is divided by the number of keys.
OursResult run_ours(const std::string& dir, const std::vector<std::string>& keys,
                    const std::vector<int>& order) {
  create_files(dir, static_cast<int32_t>(keys.size()));
  Files f = open_bench_files(dir);
  OursResult r;
  const long n = static_cast<long>(keys.size());

  // Reset after creating and opening, so that the figures hold the adds alone.
  reset_syscall_counts();
  Clock::time_point start = Clock::now();
  for (const std::string& key : keys) add_record(f, key);
  r.insert_us = seconds_since(start) * 1e6 / static_cast<double>(n);
  r.insert_calls = static_cast<double>(total_syscalls()) / static_cast<double>(n);
  print_counts("insert", n);

  reset_syscall_counts();
  start = Clock::now();
  for (int i : order) {
    const int32_t found = find_record(f, keys[static_cast<size_t>(i)]);
    // The adds went into an empty file in key order, so key 0 is record 1 and key i is record i +
    // 1. A fast but wrong find therefore stops the run.
    if (found != i + 1) fail("find_key answered a wrong record", found);
  }
  r.find_us = seconds_since(start) * 1e6 / static_cast<double>(n);
  r.find_calls = static_cast<double>(total_syscalls()) / static_cast<double>(n);
  print_counts("find", n);

  uint8_t raw[kIndexHeaderSize];
  // Read back from the file after the timed parts, so neither this nor the index check below
  // enters a figure.
  if (file_read(raw, 0, kIndexHeaderSize, f.index) != kFopOk)
    fail("the index header cannot be read", 0);
  const IndexHeader h = get_index_header(raw);
  std::printf("  index: %d levels, %d nodes of %d keys, %d bytes a node\n", h.levels,
              h.record_count, kNodeKeys, node_length());
  const std::vector<std::string> problems = check_index(f.index);
  if (!problems.empty()) fail(problems.front().c_str(), static_cast<long>(problems.size()));
  close_bench_files(f);
  return r;
}

// Runs a statement whose rows are of no interest and ends the process if SQLite refuses it.
void sql(sqlite3* db, const char* statement) {
  char* error = nullptr;
  if (sqlite3_exec(db, statement, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "index-bench: %s: %s\n", statement, error ? error : "?");
    std::exit(1);
  }
}

// Microseconds per operation; the find time stays 0 when run_sqlite is told to skip the finds.
struct SqliteResult {
  double insert_us = 0;
  double find_us = 0;
};

// Builds the database anew and leaves it on disk closed, which compare_finds uses to get a filled
// one. With one_transaction the whole load is a single commit; otherwise each insert commits by
// itself.
SqliteResult run_sqlite(const std::string& path, const std::vector<std::string>& keys,
                        const std::vector<int>& order, bool one_transaction, bool finds) {
  // The table is created without a condition, so an old database would make that fail, and a
  // leftover WAL must not meet a new database.
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("cannot open the SQLite database", 0);
  sql(db, "PRAGMA journal_mode=WAL");
  sql(db, "PRAGMA synchronous=OFF");
  sql(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, k BLOB NOT NULL, v BLOB)");
  sql(db, "CREATE INDEX t_k ON t(k)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(k, v) VALUES(?1, ?2)", -1, &insert, nullptr);
  SqliteResult r;
  const double n = static_cast<double>(keys.size());

  Clock::time_point start = Clock::now();
  if (one_transaction) sql(db, "BEGIN");
  for (const std::string& key : keys) {
    // SQLITE_STATIC makes SQLite use the bytes in place, so the keys must stay unchanged until the
    // statement has stepped.
    sqlite3_bind_blob(insert, 1, key.data(), kKeyText, SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, "0123456789", kSpareText, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) fail("SQLite insert failed", 0);
    // A statement has to be reset before it can take new values; binding to one still in progress
    // is refused.
    sqlite3_reset(insert);
  }
  // Inside the timed part, as the commit is part of what the batch costs.
  if (one_transaction) sql(db, "COMMIT");
  r.insert_us = seconds_since(start) * 1e6 / n;
  sqlite3_finalize(insert);

  if (finds) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM t WHERE k = ?1", -1, &select, nullptr);
    start = Clock::now();
    for (int i : order) {
      const std::string& key = keys[static_cast<size_t>(i)];
      sqlite3_bind_blob(select, 1, key.data(), kKeyText, SQLITE_STATIC);
      // Ids of an INTEGER PRIMARY KEY in an empty table count up from 1, so the same i + 1 holds
      // here as for our records.
      if (sqlite3_step(select) != SQLITE_ROW || sqlite3_column_int(select, 0) != i + 1) {
        fail("SQLite find answered a wrong row", i);
      }
      sqlite3_reset(select);
    }
    r.find_us = seconds_since(start) * 1e6 / n;
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  return r;
}

enum class SqliteMode { kWalNormal, kWalFull, kRollbackFull };

// Microseconds per add of ours, each its own unit, into files laid out in
// advance; the syscall counts of the run are left in syscall_counts.
double ours_units(const std::string& dir, const std::vector<std::string>& keys, bool sync) {
  set_journal_sync(sync);
  // A station takes its journal as its setting wants it (a synced one is
  // written, not mapped), as a program started with that setting does.
  forget_journal_files();
  create_files(dir, static_cast<int32_t>(keys.size()));
  Files f = open_bench_files(dir);
  reset_syscall_counts();
  const Clock::time_point start = Clock::now();
  for (const std::string& key : keys) add_record(f, key);
  // The files' own syncs come at a checkpoint: part of what the adds cost.
  if (sync && journal_checkpoint() != 0) fail("the checkpoint failed", 0);
  const double us = seconds_since(start) * 1e6 / static_cast<double>(keys.size());
  const SyscallCounts counts = syscall_counts;
  close_bench_files(f);
  syscall_counts = counts;
  return us;
}

// The physical floor of a durable unit: one 4 KB write and fdatasync of a
// file laid out in advance, microseconds a time.
double sync_floor_us(const std::string& path, int times) {
  std::vector<uint8_t> block(4096, 0x5a);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 64; ++i) out.write(reinterpret_cast<const char*>(block.data()), 4096);
  }
  int file = -1;
  if (raw_open(path.c_str(), false, &file) != 0) fail("cannot open the floor's file", 0);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < times; ++i) {
    int count = 0;
    block[0] = static_cast<uint8_t>(i);
    if (raw_write(file, int64_t{4096} * (i % 64), block.data(), 4096, &count) != 0 ||
        raw_sync(file) != 0) {
      fail("the floor's write failed", i);
    }
  }
  const double us = seconds_since(start) * 1e6 / times;
  raw_close(file);
  std::filesystem::remove(path);
  return us;
}

// Microseconds per autocommit insert into a database whose table and index
// pages a delete of as many rows has left free.
double sqlite_units(const std::string& path, const std::vector<std::string>& keys,
                    SqliteMode mode) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("cannot open the SQLite database", 0);
  if (mode == SqliteMode::kWalNormal) {
    sql(db, "PRAGMA journal_mode=WAL");
    sql(db, "PRAGMA synchronous=NORMAL");
  } else if (mode == SqliteMode::kWalFull) {
    sql(db, "PRAGMA journal_mode=WAL");
    sql(db, "PRAGMA synchronous=FULL");
  } else {
    sql(db, "PRAGMA journal_mode=DELETE");
    sql(db, "PRAGMA synchronous=FULL");
  }
  sql(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, k BLOB NOT NULL, v BLOB)");
  sql(db, "CREATE INDEX t_k ON t(k)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(k, v) VALUES(?1, ?2)", -1, &insert, nullptr);
  auto insert_all = [&] {
    for (const std::string& key : keys) {
      sqlite3_bind_blob(insert, 1, key.data(), kKeyText, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 2, "0123456789", kSpareText, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) fail("SQLite insert failed", 0);
      sqlite3_reset(insert);
    }
  };
  sql(db, "BEGIN");
  insert_all();
  sql(db, "COMMIT");
  sql(db, "DELETE FROM t");
  if (mode != SqliteMode::kRollbackFull) sql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  const Clock::time_point start = Clock::now();
  insert_all();
  const double us = seconds_since(start) * 1e6 / static_cast<double>(keys.size());
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return us;
}

// Takes a copy, so sorting leaves the caller's values in their order. Five values give element 2,
// the third smallest; an even number gives the upper of the middle two. There must be at least one
// value.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Five rounds of ours and SQLite's adds taking turns; prints the medians.
// Synced, ours meets SQLite's WAL and its rollback journal, both with
// synchronous=FULL, and the floor of one 4 KB write and sync.
void compare_units(const std::string& dir, const std::vector<std::string>& keys, bool sync) {
  std::vector<double> ours, wal, rollback, floor;
  SyscallCounts counts{};
  const std::vector<std::function<void()>> sides = {
      [&] {
        ours.push_back(ours_units(dir, keys, sync));
        counts = syscall_counts;
      },
      [&] {
        wal.push_back(sqlite_units(dir + "/units.db", keys,
                                   sync ? SqliteMode::kWalFull : SqliteMode::kWalNormal));
      },
      [&] {
        if (sync)
          rollback.push_back(sqlite_units(dir + "/units.db", keys, SqliteMode::kRollbackFull));
      },
      [&] {
        if (sync) floor.push_back(sync_floor_us(dir + "/floor.dat", static_cast<int>(keys.size())));
      }};
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < sides.size(); ++i) sides[(i + round) % sides.size()]();
  }
  syscall_counts = counts;
  print_counts("unit", static_cast<long>(keys.size()));
  const double o = median(ours), w = median(wal);
  if (!sync) {
    std::printf(
        "index-bench: %d adds, each a unit, not synced: ours %.2f us, sqlite WAL "
        "synchronous=NORMAL %.2f us, ours/sqlite=%.2f (median of %d rounds)\n",
        static_cast<int>(keys.size()), o, w, o / w, kRounds);
    return;
  }
  const double r = median(rollback), f = median(floor);
  const double syncs = static_cast<double>(counts.syncs) / static_cast<double>(keys.size());
  std::printf(
      "index-bench: %d adds, each a unit, synced: ours %.2f us, %.3f syncs a unit (its checkpoint "
      "included); sqlite WAL synchronous=FULL %.2f us, ours/sqlite-wal=%.2f; sqlite rollback "
      "journal synchronous=FULL %.2f us, ours/sqlite-rollback=%.2f; floor of a 4 KB write and "
      "fdatasync %.2f us, ours/floor=%.2f (median of %d rounds)\n",
      static_cast<int>(keys.size()), o, syncs, w, o / w, r, o / r, f, o / f, kRounds);
}

// Microseconds per look-up of `ours` and of `theirs` over every key in
// `order`, taking turns over kRounds rounds: the median of each.
template <typename Ours, typename Theirs>
std::pair<double, double> alternated(const std::vector<int>& order, Ours ours, Theirs theirs) {
  std::vector<double> ours_us, theirs_us;
  auto timed = [&](auto side, std::vector<double>& us) {
    const Clock::time_point start = Clock::now();
    for (int i : order) side(i);
    us.push_back(seconds_since(start) * 1e6 / static_cast<double>(order.size()));
  };
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      timed(ours, ours_us);
      timed(theirs, theirs_us);
    } else {
      timed(theirs, theirs_us);
      timed(ours, ours_us);
    }
  }
  return {median(ours_us), median(theirs_us)};
}

// Five rounds of finds, ours and SQLite's taking turns, medians.
void compare_finds(const std::string& dir, const std::vector<std::string>& keys,
                   const std::vector<int>& order) {
  set_journal_sync(false);
  create_files(dir, static_cast<int32_t>(keys.size()));
  Files f = open_bench_files(dir);
  for (const std::string& key : keys) add_record(f, key);
  const std::string path = dir + "/finds.db";
  run_sqlite(path, keys, order, true, false);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("cannot open the SQLite database", 0);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM t WHERE k = ?1", -1, &select, nullptr);
  const auto [o, t] = alternated(
      order,
      [&](int i) {
        if (find_record(f, keys[static_cast<size_t>(i)]) != i + 1) fail("wrong record", i);
      },
      [&](int i) {
        sqlite3_bind_blob(select, 1, keys[static_cast<size_t>(i)].data(), kKeyText, SQLITE_STATIC);
        if (sqlite3_step(select) != SQLITE_ROW) fail("SQLite find failed", i);
        sqlite3_reset(select);
      });
  sqlite3_finalize(select);
  sqlite3_close(db);
  close_bench_files(f);
  std::printf(
      "index-bench: %d finds: ours %.2f us, sqlite %.2f us, ours/sqlite=%.2f (median of %d "
      "rounds)\n",
      static_cast<int>(order.size()), o, t, o / t, kRounds);
}

// Our finds against LMDB's gets of the same keys, in turns over five
// rounds: each get in a read transaction of its own (renewed, the cheapest
// way LMDB has to read what is committed now), as each find of ours is.
void compare_finds_with_lmdb(const std::string& dir, const std::vector<std::string>& keys,
                             const std::vector<int>& order) {
  set_journal_sync(false);
  create_files(dir, static_cast<int32_t>(keys.size()));
  Files f = open_bench_files(dir);
  for (const std::string& key : keys) add_record(f, key);
  const std::string path = dir + "/lmdb";
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  MDB_txn* txn = nullptr;
  if (mdb_env_create(&env) != 0 || mdb_env_set_mapsize(env, size_t{1} << 32) != 0 ||
      mdb_env_open(env, path.c_str(), MDB_NOSYNC, 0644) != 0 ||
      mdb_txn_begin(env, nullptr, 0, &txn) != 0 || mdb_dbi_open(txn, nullptr, 0, &dbi) != 0) {
    fail("cannot make the LMDB environment", 0);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t record[4];
    put_be32(record, static_cast<uint32_t>(i + 1));
    MDB_val k{static_cast<size_t>(kKeyText), const_cast<char*>(keys[i].data())};
    MDB_val v{sizeof record, record};
    if (mdb_put(txn, dbi, &k, &v, 0) != 0) fail("LMDB put failed", static_cast<long>(i));
  }
  if (mdb_txn_commit(txn) != 0) fail("LMDB commit failed", 0);
  MDB_txn* reader = nullptr;
  if (mdb_txn_begin(env, nullptr, MDB_RDONLY, &reader) != 0) fail("no LMDB read transaction", 0);
  mdb_txn_reset(reader);
  const auto [o, t] = alternated(
      order,
      [&](int i) {
        if (find_record(f, keys[static_cast<size_t>(i)]) != i + 1) fail("wrong record", i);
      },
      [&](int i) {
        MDB_val k{static_cast<size_t>(kKeyText),
                  const_cast<char*>(keys[static_cast<size_t>(i)].data())};
        MDB_val v{};
        if (mdb_txn_renew(reader) != 0 || mdb_get(reader, dbi, &k, &v) != 0 ||
            get_be32(static_cast<const uint8_t*>(v.mv_data)) != static_cast<uint32_t>(i + 1)) {
          fail("LMDB get failed", i);
        }
        mdb_txn_reset(reader);
      });
  mdb_txn_abort(reader);
  mdb_env_close(env);
  close_bench_files(f);
  std::printf(
      "index-bench: %d finds: ours %.2f us, lmdb get %.2f us, ours/lmdb=%.2f (median of %d "
      "rounds)\n",
      static_cast<int>(order.size()), o, t, o / t, kRounds);
}

int run_comparison(const std::string& dir, int count, int synced_count) {
  // Today's lines: our adds without syncing.
  set_journal_sync(false);
  const std::vector<std::string> keys = random_keys(count, kSeed);
  std::vector<int> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(kSeed + 1));

  std::printf("index-bench: %d random %d-byte keys\n", count, kKeyText);
  const OursResult ours = run_ours(dir, keys, order);
  const SqliteResult autocommit = run_sqlite(dir + "/bench.db", keys, order, false, true);
  const SqliteResult batch = run_sqlite(dir + "/bench1.db", keys, order, true, false);
  std::printf("  ours:               insert %8.2f us  find %8.2f us\n", ours.insert_us,
              ours.find_us);
  std::printf("  sqlite autocommit:  insert %8.2f us  find %8.2f us\n", autocommit.insert_us,
              autocommit.find_us);
  std::printf("  sqlite transaction: insert %8.2f us\n", batch.insert_us);
  std::printf(
      "index-bench: insert ours/sqlite-autocommit=%.2f find ours/sqlite=%.2f "
      "syscalls/insert=%.1f syscalls/find=%.1f\n",
      ours.insert_us / autocommit.insert_us, ours.find_us / autocommit.find_us, ours.insert_calls,
      ours.find_calls);

  compare_finds(dir, keys, order);
  compare_finds_with_lmdb(dir, keys, order);
  compare_units(dir, keys, false);
  compare_units(dir, random_keys(synced_count, kSeed), true);
  return 0;
}

// One station of the --procs run: `ops` operations, adds of its own keys
// and finds of the preloaded ones taking turns.
int run_worker(const std::string& dir, int station, int preloaded, int ops) {
  const std::vector<std::string> loaded = random_keys(preloaded, kSeed);
  // The even steps add, so 7 operations need keys 0 to 3, which is 7 / 2 + 1 = 4. The station
  // number in the seed gives each station keys of its own.
  const std::vector<std::string> mine = random_keys(ops / 2 + 1, kSeed + 100 + station);
  std::mt19937 rng(kSeed + 200 + station);
  std::uniform_int_distribution<int> pick(0, preloaded - 1);
  Files f = open_bench_files(dir);
  for (int i = 0; i < ops; ++i) {
    if (i % 2 == 0) {
      add_record(f, mine[static_cast<size_t>(i / 2)]);
    } else {
      const int k = pick(rng);
      const int32_t found = find_record(f, loaded[static_cast<size_t>(k)]);
      // The preloaded records were added before any station started, so they keep numbers 1 to
      // preloaded however the stations' adds interleave.
      if (found != k + 1) fail("find_key answered a wrong record", found);
    }
  }
  close_bench_files(f);
  return 0;
}

// Within single quotes the shell takes every character as it is except the quote itself, so a path
// holding one is refused.
std::string quoted(const std::string& text) {
  if (text.find('\'') != std::string::npos) fail("a path holds a quote", 0);
  std::string out = "'";
  out.append(text).append("'");
  return out;
}

int run_procs(const std::string& dir, int count) {
  // As in today's run: the stations do not sync.
  set_journal_sync(false);
  // The call above reaches this process only. The stations are new processes and learn it from the
  // environment they inherit.
  setenv("AFSYNC", "0", 1);
  // With 100000 keys, 20000 records are preloaded and 50000 operations are shared out; small
  // counts are raised to 1000 of each.
  const int preloaded = std::max(1000, count / 5);
  const int total_ops = std::max(1000, count / 2);
  // The program starts itself again, so its executable must be called index_bench and
  // own_directory must end in a separator.
  const std::string self = std::string(own_directory()) + "index_bench";
  for (int procs : kProcCounts) {
    const int ops = total_ops / procs;
    // Room for the preloaded records and for every key a station can draw: with 16 stations of
    // 3125 operations, 20000 + 16 * 1563 = 45008.
    create_files(dir, preloaded + procs * (ops / 2 + 1));
    {
      // Closed again before the stations start, so that the preload is finished and this process
      // holds no handle on the files while they run.
      Files f = open_bench_files(dir);
      for (const std::string& key : random_keys(preloaded, kSeed)) add_record(f, key);
      close_bench_files(f);
    }
    // The shell starts all the stations in the background, collects their process ids and waits
    // for each by id, because a plain wait would not report a failed one. The exit code is 1 if
    // any station failed.
    std::string command = "pids=; for i in";
    for (int p = 0; p < procs; ++p) command.append(" ").append(std::to_string(p));
    command.append("; do ").append(quoted(self)).append(" --worker \"$i\" --dir ");
    command.append(quoted(dir)).append(" --keys ").append(std::to_string(preloaded));
    command.append(" --ops ").append(std::to_string(ops));
    command.append(" & pids=\"$pids $!\"; done; rc=0; for p in $pids; do wait $p || rc=1; done; ");
    command.append("exit $rc");
    // The time spans the whole command, so it includes starting the processes, making their keys
    // and opening the files.
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double elapsed = seconds_since(start);
    if (status != 0) fail("a station failed", status);
    Files f = open_bench_files(dir);
    const std::vector<std::string> problems = check_index(f.index);
    DataFileHeader header;
    const int read = read_header(header, f.data);
    close_bench_files(f);
    if (!problems.empty()) fail(problems.front().c_str(), static_cast<long>(problems.size()));
    // A station that ended early (a failed start) would make the figure
    // look better than it is: every add must be there.
    const int32_t expected = preloaded + procs * ((ops + 1) / 2);
    if (read != 0 || header.record_count != expected) fail("adds missing", header.record_count);
    std::printf("index-bench: procs=%d ops=%d total ops/s=%.0f\n", procs, ops * procs,
                static_cast<double>(ops * procs) / elapsed);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ToolTable tool = {
      "index_bench",
      "Times the key index against SQLite on the same random keys: adds through one maintained "
      "index and look-ups at random, then each add a unit of its own against autocommit "
      "inserts, unsynced and synced. With --procs, 1, 2, 4, 8 and 16 processes add and find on "
      "the same files at once.",
      {{nullptr, "", 0, 0, nullptr}},
      {
          {"--procs", nullptr, "the stations' run instead of the comparison"},
          {"--keys", "N", "records added (100000 unless told)"},
          {"--synced-keys", "M", "records added in the synced comparison (500 unless told)"},
          {"--dir", "DIR", "where the files are made (vn_index_bench in the temporary folder)"},
          {"--worker", "STATION", "one station of --procs (the benchmark starts these itself)"},
          {"--ops", "N", "operations of a --worker station"},
      },
  };
  ParsedArguments parsed;
  const ArgumentsOutcome outcome = parse_arguments(tool, argc, argv, parsed, std::cout, std::cerr);
  if (!outcome.run) return outcome.exit_status;
  long long count = 100000, synced_count = 500, ops = 0, station = -1;
  if (!whole_number(parsed.value("--keys", "100000"), 1, 100000000, count) ||
      !whole_number(parsed.value("--synced-keys", "500"), 1, 100000000, synced_count))
    return argument_error(tool, "--keys and --synced-keys want a positive number", std::cerr);
  if ((parsed.has("--worker") && !whole_number(parsed.value("--worker"), 0, 31, station)) ||
      (parsed.has("--ops") && !whole_number(parsed.value("--ops"), 0, 1000000000, ops)))
    return argument_error(tool, "--worker takes 0 to 31 and --ops a number", std::cerr);
  const bool procs = parsed.has("--procs");
  std::string dir = parsed.value("--dir");
  if (station >= 0) {
    const std::string user = dir + "/";
    setenv("AUSER", user.c_str(), 1);
    // Each station its own console number: the system check's probe file
    // and the journal slot are per console.
    setenv("TERMNO", std::to_string(station + 1).c_str(), 1);
    return run_worker(dir, station, count, ops);
  }
  bool made_dir = false;
  if (dir.empty()) {
    dir = (std::filesystem::temp_directory_path() / "vn_index_bench").string();
    made_dir = true;
  }
  std::filesystem::create_directories(dir);
  // The stations' journals lie in the user folder.
  const std::string user = dir + "/";
  setenv("AUSER", user.c_str(), 1);
  const int rc = procs ? run_procs(dir, count) : run_comparison(dir, count, synced_count);
  if (made_dir) std::filesystem::remove_all(dir);
  return rc;
}

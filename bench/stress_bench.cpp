// Many stations on one company at once, in the manner of a multi-process
// database tester: N processes do random adds, deletes, gets with a lock,
// puts and index walks on the work compensation file (9) and its index (10)
// of a demo installation for a bounded time; then the company's structural
// check and a reconciliation of the counts: every add and delete each
// station made is in the file and its index, and every put (an increment of
// one record's amount under the record's lock) is in the sum of the
// amounts, so a lost update or a half-made change shows as a difference.
//
//   stress_bench [--dir DIR] [--procs N] [--seconds S] [--mix read|write|look]
//   stress_bench --sweep [--dir DIR] [--seconds S]
//   stress_bench --phase prepare|run|verify --dir DIR [--procs N]
//                [--seconds S] [--mix read|write|look] [--first-station B]
//
// Without --phase it prepares DIR (an installation built by vninstall,
// made when DIR does not exist), runs and verifies. The phases let the
// stations of one company run on several machines: prepare once, run on
// each machine with its own --first-station (console numbers must differ),
// verify on any. --sweep prints the total operations per second for 1, 2,
// 4, 8 and 16 stations in a read-mostly mix (90% look-ups) and a
// write-heavy one; --mix look does look-ups only. The exit status is 0 only with no inconsistency
// and no lost operation.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "records/catalogue.h"
#include "records/data_file_header.h"
#include "records/field_access.h"
#include "records/journal.h"
#include "records/key_index.h"
#include "records/record_locks.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/system_state.h"
#include "tools/command_line.h"
#include "tools/data_tool.h"
#include "tools/file_enlarge.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDataFile = 9;
constexpr int kIndexFile = 10;
constexpr int kGroup = 2;
constexpr int kKeyField = 49;
constexpr int kKeyText = 6;
constexpr int kDescriptionField = 242;
constexpr int kAmountField = 90;
constexpr int kPreloaded = 200;
constexpr int kExtraPlaces = 40000;
constexpr int kWalkKeys = 20;
constexpr int kMaxStations = 64;
constexpr char kCompany[] = "01";

struct Mix {
  const char* name;
  // Percent of each operation; the rest are adds and deletes, half each.
  int lookups, walks, locked_gets, puts;
};
constexpr Mix kReadMostly{"read", 90, 2, 3, 3};
constexpr Mix kLookOnly{"look", 100, 0, 0, 0};
constexpr Mix kWriteHeavy{"write", 20, 5, 10, 25};

struct Counts {
  long adds = 0, deletes = 0, puts = 0, lookups = 0, walks = 0, locked_gets = 0;
  long refused = 0;       // a lock another station held, not waited for
  long errors = 0;        // an operation that answered an error
  long inconsistent = 0;  // an answer that cannot be right
  long ops() const { return adds + deletes + puts + lookups + walks + locked_gets; }
};

struct Options {
  std::string dir;
  std::string phase = "all";
  int procs = 4;
  int seconds = 10;
  int first_station = 1;
  const Mix* mix = &kReadMostly;
  bool sweep = false;
};

std::string user_folder(const std::string& dir) { return dir + "/user/"; }
std::string results_folder(const std::string& dir) { return dir + "/stress"; }

void use_installation_env(const std::string& dir) {
  setenv("AUSER", user_folder(dir).c_str(), 1);
  setenv("AFILES", (dir + "/files/").c_str(), 1);
  setenv("APROGS", (dir + "/progs/").c_str(), 1);
}

struct Files {
  int data = -1;
  int index = -1;
  FileRequest requests[3];
};

bool open_company_files(Files& f) {
  f.requests[0] = {kDataFile, 0, 0, &f.data};
  f.requests[1] = {kIndexFile, 0, 0, &f.index};
  f.requests[2] = {0, 0, 0, nullptr};
  return open_files("VNPY", kCompany, f.requests) == 0;
}

void close_company_files(Files& f) {
  close_files(f.requests);
  clear_file_slots();
  arena_reset();
}

std::string preloaded_key(int i) {
  char key[kKeyText + 1];
  std::snprintf(key, sizeof key, "P%05d", i);
  return key;
}

// A station's own keys: 'Z', the station and a sequence in base 36.
std::string station_key(int station, long sequence) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string key = "Z";
  key += kDigits[station / 36 % 36];
  key += kDigits[station % 36];
  key += kDigits[sequence / 1296 % 36];
  key += kDigits[sequence / 36 % 36];
  key += kDigits[sequence % 36];
  return key;
}

// The record the key (its text part) names, or minus find_key's error.
int32_t find_text(const Files& f, const std::string& text) {
  uint8_t key[kMaxKeyLength] = {};
  std::memcpy(key, text.data(), text.size());
  const FoundRecord found = find_key(key, static_cast<int>(text.size()), kFindEqual, f.index);
  return found.found() ? found.record : -found.status;
}

// Every field of the record blank or zero, then the key and an amount.
void fill_record(const Files& f, const std::string& key, double amount) {
  for (FieldDesc* d = slot_fields(f.data); d->field_no != kFieldTableEnd; ++d) {
    if (d->group != kGroup) continue;
    if (d->data_type == kTypeText) {
      (void)put_field(kGroup, d->field_no, "", f.data);
    } else if (d->data_type == 'I') {
      const int16_t zero = 0;
      (void)put_field(kGroup, d->field_no, &zero, f.data);
    } else {
      const double zero = 0;
      (void)put_field(kGroup, d->field_no, &zero, f.data);
    }
  }
  (void)put_field(kGroup, kKeyField, key.c_str(), f.data);
  (void)put_field(kGroup, kDescriptionField, "stress", f.data);
  (void)put_field(kGroup, kAmountField, &amount, f.data);
}

std::string key_of_buffer(const Files& f) {
  char text[kKeyText + 1] = {};
  (void)get_field(kGroup, kKeyField, text, f.data);
  return std::string(text, strnlen(text, kKeyText));
}

// Locks record n as a program does before it changes it: one attempt, and
// another after 'G' has waited for the holder, a few times.
bool lock_for_change(const Files& f, int32_t n, Counts& c) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int rc = lock_record(n, f.data);
    if (rc == 0) return true;
    if (rc != kFopLocked) {
      ++c.errors;
      return false;
    }
    int32_t wait_for = n;
    if (record_op(kGroup, wait_for, f.data, 'G') != 0) {
      ++c.errors;
      return false;
    }
  }
  ++c.refused;
  return false;
}

class Station {
 public:
  Station(int station, const Mix& mix, uint32_t seed) : station_(station), mix_(mix), rng_(seed) {}

  int run(const Files& f, Clock::time_point until) {
    std::uniform_int_distribution<int> percent(0, 99);
    while (Clock::now() < until) {
      int p = percent(rng_);
      if ((p -= mix_.lookups) < 0) {
        lookup(f);
      } else if ((p -= mix_.walks) < 0) {
        walk(f);
      } else if ((p -= mix_.locked_gets) < 0) {
        locked_get(f);
      } else if ((p -= mix_.puts) < 0) {
        put(f);
      } else if (p % 2 == 0 || live_.empty()) {
        add(f);
      } else {
        remove(f);
      }
    }
    return 0;
  }

  const Counts& counts() const { return c_; }
  const std::vector<std::string>& live() const { return live_; }

 private:
  int32_t preloaded_record(const Files& f, std::string* key) {
    *key = preloaded_key(std::uniform_int_distribution<int>(0, kPreloaded - 1)(rng_));
    const int32_t n = find_text(f, *key);
    if (n <= 0) ++c_.inconsistent;
    return n;
  }

  void lookup(const Files& f) {
    std::string key;
    int32_t n = preloaded_record(f, &key);
    if (n <= 0) return;
    if (record_op(kGroup, n, f.data, 'G') != 0) {
      ++c_.errors;
      return;
    }
    if (key_of_buffer(f) != key) ++c_.inconsistent;
    ++c_.lookups;
  }

  void walk(const Files& f) {
    uint8_t key[kMaxKeyLength] = {};
    uint8_t last[kMaxKeyLength] = {};
    const int length = kKeyText + 4;
    FoundRecord n = find_key(key, 0, kFindEqual, f.index);
    for (int i = 0; i < kWalkKeys && n.found(); ++i) {
      if (i > 0 && std::memcmp(last, key, length) >= 0) ++c_.inconsistent;
      std::memcpy(last, key, length);
      n = find_key(key, length, kFindNext, f.index);
    }
    if (!n.found() && n.status != kErrKeyNotFound) ++c_.errors;
    ++c_.walks;
  }

  void locked_get(const Files& f) {
    std::string key;
    int32_t n = preloaded_record(f, &key);
    if (n <= 0 || !lock_for_change(f, n, c_)) return;
    if (record_op(kGroup, n, f.data, 'G') != 0) {
      ++c_.errors;
    } else {
      if (key_of_buffer(f) != key) ++c_.inconsistent;
      ++c_.locked_gets;
    }
    unlock_record(n, f.data);
  }

  void put(const Files& f) {
    std::string key;
    int32_t n = preloaded_record(f, &key);
    if (n <= 0 || !lock_for_change(f, n, c_)) return;
    double amount = 0;
    if (record_op(kGroup, n, f.data, 'G') != 0 ||
        get_field(kGroup, kAmountField, &amount, f.data)) {
      ++c_.errors;
    } else {
      amount += 1;
      (void)put_field(kGroup, kAmountField, &amount, f.data);
      if (record_op(kGroup, n, f.data, 'P') != 0) {
        ++c_.errors;
      } else {
        ++c_.puts;
      }
    }
    unlock_record(n, f.data);
  }

  void add(const Files& f) {
    const std::string key = station_key(station_, sequence_++);
    fill_record(f, key, 0);
    int32_t n = 0;
    if (record_op(kGroup, n, f.data, 'A') != 0) {
      ++c_.errors;
      return;
    }
    if (find_text(f, key) != n) ++c_.inconsistent;
    live_.push_back(key);
    ++c_.adds;
  }

  void remove(const Files& f) {
    const size_t i = std::uniform_int_distribution<size_t>(0, live_.size() - 1)(rng_);
    const std::string key = live_[i];
    int32_t n = find_text(f, key);
    if (n <= 0) {
      ++c_.inconsistent;
      return;
    }
    if (record_op(kGroup, n, f.data, 'D') != 0) {
      ++c_.errors;
      return;
    }
    if (find_text(f, key) != -kErrKeyNotFound) ++c_.inconsistent;
    live_[i] = live_.back();
    live_.pop_back();
    ++c_.deletes;
  }

  int station_;
  Mix mix_;
  std::mt19937 rng_;
  Counts c_;
  long sequence_ = 0;
  std::vector<std::string> live_;
};

std::string station_file(const std::string& dir, int station) {
  return results_folder(dir) + "/station-" + std::to_string(station) + ".txt";
}

void write_counts(std::ostream& out, const Counts& c) {
  out << "adds " << c.adds << "\ndeletes " << c.deletes << "\nputs " << c.puts << "\nlookups "
      << c.lookups << "\nwalks " << c.walks << "\nlocked_gets " << c.locked_gets << "\nrefused "
      << c.refused << "\nerrors " << c.errors << "\ninconsistent " << c.inconsistent << '\n';
}

bool read_counts(const std::string& path, Counts& c, std::vector<std::string>& live) {
  std::ifstream in(path);
  if (!in) return false;
  std::map<std::string, long*> fields = {
      {"adds", &c.adds},       {"deletes", &c.deletes}, {"puts", &c.puts},
      {"lookups", &c.lookups}, {"walks", &c.walks},     {"locked_gets", &c.locked_gets},
      {"refused", &c.refused}, {"errors", &c.errors},   {"inconsistent", &c.inconsistent}};
  std::string word;
  while (in >> word) {
    if (word == "live") {
      std::string key;
      if (in >> key) live.push_back(key);
      continue;
    }
    auto it = fields.find(word);
    if (it == fields.end() || !(in >> *it->second)) return false;
  }
  return true;
}

// One station: its own console number, the files opened, the work, and its
// counts and live keys written for the verification.
int station_main(const Options& o, int station, Clock::time_point until) {
  setenv("TERMNO", std::to_string(station).c_str(), 1);
  Files f;
  if (!open_company_files(f)) return 3;
  Station s(station, *o.mix, 7919u * static_cast<uint32_t>(station) + 17u);
  s.run(f, until);
  close_company_files(f);
  std::ofstream out(station_file(o.dir, station));
  write_counts(out, s.counts());
  for (const std::string& key : s.live()) out << "live " << key << '\n';
  return out ? 0 : 4;
}

bool installation_exists(const std::string& dir) {
  return fs::exists(user_folder(dir) + "UTPATHTB.DAT");
}

int prepare(const Options& o) {
  const bool fresh = !installation_exists(o.dir);
  if (fresh) {
    const std::string vninstall = std::string(own_directory()) + "vninstall";
    const std::string command = "'" + vninstall + "' '" + o.dir + "' --employees 25 >/dev/null";
    if (o.dir.find('\'') != std::string::npos || std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "stress: cannot build an installation in %s\n", o.dir.c_str());
      return 1;
    }
  }
  use_installation_env(o.dir);
  std::ostringstream said;
  if (fresh && enlarge_file(o.dir, kDataFile, kCompany, kExtraPlaces, said, std::cerr) != 0) {
    return 1;
  }
  Files f;
  if (!open_company_files(f)) {
    std::fprintf(stderr, "stress: the company's files 9 and 10 cannot be opened\n");
    return 1;
  }
  // A company stressed before: its stations' records go, and the amounts
  // start from 0 again.
  int rc = 0;
  std::vector<int32_t> left;
  uint8_t key[kMaxKeyLength] = {};
  key[0] = 'Z';
  for (int32_t n = find_key(key, 1, kFindEqual, f.index).record; n > 0 && key[0] == 'Z';
       n = find_key(key, kKeyText + 4, kFindNext, f.index).record) {
    left.push_back(n);
  }
  for (int32_t n : left)
    if (rc == 0) rc = record_op(kGroup, n, f.data, 'D');
  for (int i = 0; i < kPreloaded && rc == 0; ++i) {
    int32_t n = find_text(f, preloaded_key(i));
    if (n <= 0) n = 0;
    fill_record(f, preloaded_key(i), 0);
    rc = record_op(kGroup, n, f.data, n == 0 ? 'A' : 'P');
  }
  close_company_files(f);
  if (rc != 0) {
    std::fprintf(stderr, "stress: the preloaded records cannot be added (%d)\n", rc);
    return 1;
  }
  fs::create_directories(results_folder(o.dir));
  return 0;
}

struct Totals {
  Counts c;
  std::vector<std::string> live;
  int stations = 0;
};

int run(const Options& o) {
  use_installation_env(o.dir);
  fs::create_directories(results_folder(o.dir));
  // A station's counts of an earlier run would be lost from the tally.
  for (int p = 0; p < o.procs; ++p) {
    if (fs::exists(station_file(o.dir, o.first_station + p))) {
      std::fprintf(stderr, "stress: station %d has run on %s already: prepare it again first\n",
                   o.first_station + p, o.dir.c_str());
      return 1;
    }
  }
  const Clock::time_point start = Clock::now();
  const Clock::time_point until = start + std::chrono::seconds(o.seconds);
  std::vector<pid_t> children;
  for (int p = 0; p < o.procs; ++p) {
    const int station = o.first_station + p;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) _exit(station_main(o, station, until));
    children.push_back(pid);
  }
  int failed = 0;
  for (pid_t pid : children) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
    }
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  Counts sum;
  for (int p = 0; p < o.procs; ++p) {
    Counts c;
    std::vector<std::string> live;
    if (!read_counts(station_file(o.dir, o.first_station + p), c, live)) continue;
    sum.adds += c.adds;
    sum.deletes += c.deletes;
    sum.puts += c.puts;
    sum.lookups += c.lookups;
    sum.walks += c.walks;
    sum.locked_gets += c.locked_gets;
  }
  std::printf("stress: run mix=%s stations=%d-%d seconds=%.1f ops=%ld ops/s=%.0f\n", o.mix->name,
              o.first_station, o.first_station + o.procs - 1, elapsed, sum.ops(),
              static_cast<double>(sum.ops()) / elapsed);
  if (failed != 0) std::fprintf(stderr, "stress: %d stations failed\n", failed);
  return failed == 0 ? 0 : 1;
}

// The company as the stations left it against what they say they did.
int verify(const Options& o) {
  use_installation_env(o.dir);
  Totals t;
  for (int s = 0; s < kMaxStations; ++s) {
    if (!fs::exists(station_file(o.dir, s))) continue;
    Counts c;
    if (!read_counts(station_file(o.dir, s), c, t.live)) {
      std::fprintf(stderr, "stress: %s cannot be read\n", station_file(o.dir, s).c_str());
      return 1;
    }
    ++t.stations;
    t.c.adds += c.adds;
    t.c.deletes += c.deletes;
    t.c.puts += c.puts;
    t.c.lookups += c.lookups;
    t.c.walks += c.walks;
    t.c.locked_gets += c.locked_gets;
    t.c.refused += c.refused;
    t.c.errors += c.errors;
    t.c.inconsistent += c.inconsistent;
  }
  long lost = 0;
  long inconsistent = t.c.inconsistent;
  Files f;
  if (!open_company_files(f)) return 1;
  // Every preloaded record once, and the amounts the puts added.
  double amounts = 0;
  for (int i = 0; i < kPreloaded; ++i) {
    int32_t n = find_text(f, preloaded_key(i));
    double amount = 0;
    if (n <= 0 || record_op(kGroup, n, f.data, 'G') != 0 ||
        get_field(kGroup, kAmountField, &amount, f.data) != 0) {
      ++inconsistent;
      continue;
    }
    amounts += amount;
  }
  const long lost_puts = t.c.puts - static_cast<long>(amounts + 0.5);
  lost += lost_puts < 0 ? -lost_puts : lost_puts;
  // The stations' keys in the index: exactly the live ones.
  long station_keys = 0;
  uint8_t key[kMaxKeyLength] = {};
  key[0] = 'Z';
  int32_t n = find_key(key, 1, kFindEqual, f.index).record;
  while (n > 0 && key[0] == 'Z') {
    ++station_keys;
    n = find_key(key, kKeyText + 4, kFindNext, f.index).record;
  }
  for (const std::string& live : t.live)
    if (find_text(f, live) <= 0) ++lost;
  const long expected_keys = t.c.adds - t.c.deletes;
  lost += std::abs(station_keys - expected_keys);
  if (static_cast<long>(t.live.size()) != expected_keys) ++inconsistent;
  DataFileHeader h;
  const int read = read_header(h, f.data);
  close_company_files(f);
  // The records in use: the demo's, the preloaded and the live ones.
  const std::string base_path = results_folder(o.dir) + "/base.txt";
  long base = -1;
  if (std::ifstream in(base_path); in) in >> base;
  if (read != 0 || (base >= 0 && h.record_count != base + expected_keys)) ++inconsistent;

  CheckOptions check;
  check.company = kCompany;
  std::ostringstream report;
  const int problems = check_company(o.dir, check, report);
  if (problems != 0) std::fprintf(stderr, "%s", report.str().c_str());
  inconsistent += problems;
  std::printf(
      "stress: verify stations=%d adds=%ld deletes=%ld puts=%ld lookups=%ld walks=%ld "
      "locked_gets=%ld refused=%ld errors=%ld check_problems=%d inconsistencies=%ld "
      "lost=%ld\n",
      t.stations, t.c.adds, t.c.deletes, t.c.puts, t.c.lookups, t.c.walks, t.c.locked_gets,
      t.c.refused, t.c.errors, problems, inconsistent, lost);
  return inconsistent == 0 && lost == 0 && t.c.errors == 0 ? 0 : 1;
}

// The records in use after preparing, for the count at the end.
int note_base(const Options& o) {
  use_installation_env(o.dir);
  Files f;
  if (!open_company_files(f)) return 1;
  DataFileHeader h;
  const int read = read_header(h, f.data);
  close_company_files(f);
  if (read != 0) return 1;
  for (const auto& entry : fs::directory_iterator(results_folder(o.dir))) fs::remove(entry.path());
  std::ofstream out(results_folder(o.dir) + "/base.txt");
  out << h.record_count << '\n';
  return out ? 0 : 1;
}

int prepare_phase(const Options& o) {
  const int rc = prepare(o);
  return rc != 0 ? rc : note_base(o);
}

int all_phases(const Options& o) {
  int rc = prepare_phase(o);
  if (rc == 0) rc = run(o);
  if (rc == 0) rc = verify(o);
  return rc;
}

int sweep(Options o) {
  int rc = 0;
  for (const Mix* mix : {&kReadMostly, &kWriteHeavy}) {
    o.mix = mix;
    for (int procs : {1, 2, 4, 8, 16}) {
      o.procs = procs;
      rc |= all_phases(o);
    }
  }
  return rc;
}

const ToolTable kStress = {
    "stress_bench",
    "Runs stations (processes) at once on one company for a bounded time: random adds, "
    "deletes, gets with the record locked, puts of an amount under the lock and index walks; "
    "then vndata check and a reconciliation of every station's counts. Exits 0 only with no "
    "inconsistency and no lost operation.",
    {{nullptr, "", 0, 0, nullptr}},
    {
        {"--dir", "DIR",
         "the installation (made when it does not exist; a new temporary one "
         "unless told)"},
        {"--procs", "N", "stations at once, 1 to 32 (4 unless told)"},
        {"--seconds", "S", "how long they run, 1 to 3600 (10 unless told)"},
        {"--mix", "read|write|look", "90% look-ups, the write-heavy mix, or look-ups only"},
        {"--sweep", nullptr, "operations per second of 1, 2, 4, 8 and 16 stations in both mixes"},
        {"--phase", "prepare|run|verify",
         "one phase only, so that the stations of one company run on several machines (needs "
         "--dir)"},
        {"--first-station", "B", "the first console number of this machine's stations"},
    },
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  ParsedArguments a;
  const ArgumentsOutcome outcome = parse_arguments(kStress, argc, argv, a, std::cout, std::cerr);
  if (!outcome.run) return outcome.exit_status;
  o.sweep = a.has("--sweep");
  o.dir = a.value("--dir");
  o.phase = a.value("--phase", o.phase);
  if (a.has("--phase") && o.phase != "prepare" && o.phase != "run" && o.phase != "verify")
    return argument_error(kStress, "--phase is prepare, run or verify", std::cerr);
  long long procs = o.procs, seconds = o.seconds, first_station = o.first_station;
  if (!number_option(a, "--procs", 1, 32, procs, std::cerr) ||
      !number_option(a, "--seconds", 1, 3600, seconds, std::cerr) ||
      !number_option(a, "--first-station", 1, kMaxStations - 1, first_station, std::cerr))
    return 2;
  o.procs = static_cast<int>(procs);
  o.seconds = static_cast<int>(seconds);
  o.first_station = static_cast<int>(first_station);
  if (a.has("--mix")) {
    const std::string mix = a.value("--mix");
    if (mix != "write" && mix != "read" && mix != "look")
      return argument_error(kStress, "--mix is read, write or look", std::cerr);
    o.mix = mix == "write" ? &kWriteHeavy : mix == "look" ? &kLookOnly : &kReadMostly;
  }
  if (o.first_station + o.procs > kMaxStations) {
    return argument_error(kStress, "console numbers run to " + std::to_string(kMaxStations - 1),
                          std::cerr);
  }
  bool made = false;
  if (o.dir.empty()) {
    if (o.phase != "all") return argument_error(kStress, "--phase needs --dir", std::cerr);
    o.dir = (fs::temp_directory_path() / ("vn_stress." + std::to_string(getpid()))).string();
    made = true;
  }
  o.dir = fs::absolute(o.dir).string();
  // As the stations of today's runs: the journal is written, not synced.
  setenv("AFSYNC", "0", 1);
  set_journal_sync(false);
  int rc;
  if (o.sweep) {
    rc = sweep(o);
  } else if (o.phase == "prepare") {
    rc = prepare_phase(o);
  } else if (o.phase == "run") {
    rc = run(o);
  } else if (o.phase == "verify") {
    rc = verify(o);
  } else {
    rc = all_phases(o);
  }
  if (made) fs::remove_all(o.dir);
  return rc;
}

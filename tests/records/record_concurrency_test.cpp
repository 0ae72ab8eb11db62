/*
 * Forks several station processes that add, delete, rewrite and look up records in one company at
 * the same time, then checks the files they leave. Each child remembers the records it owns and
 * writes them to a text file of its own before it exits. The parent waits for the children, merges
 * those lists and compares them with the data file, its header and both indexes. The company must
 * be made before the first fork, and the comparison needs every child to have ended.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "records/field_access.h"
#include "records/index_check.h"
#include "records/record_locks.h"
#include "records/record_op.h"
#include "tests/records/record_fixture.h"
#include "tests/support/found_answer.h"

namespace {

constexpr int kStations = 4;
constexpr int kRoundsPerStation = 1500;
// Small on purpose of contention: adds take 4 draws in 10 and deletes 3, so the stations tend to
// fill the 48 places and then compete for freed ones.
constexpr int32_t kCapacity = 48;

struct Owned {
  std::string code;
  int32_t dept;
};

class RecordConcurrencyTest : public RecordFixture {
 protected:
  std::filesystem::path live_path(int station) const {
    return data_ / ("LIVE" + std::to_string(station) + ".TXT");
  }

  // One station's work; the answer is its exit status (0: every check held).
  int run_station(int station) {
    // A forked child starts with a copy of the parent's memory, so this state is reset before the
    // station opens the company for itself.
    dos_reset_handles();
    arena_reset();
    clear_file_slots();
    if (open_company() != 0) return 2;
    std::mt19937 random(static_cast<unsigned>(1000 + station));
    std::map<int32_t, Owned> live;
    int sequence = 0;
    // Needs a non-empty map, as the draw is taken modulo its size; the add branch below catches
    // every round where nothing is owned.
    auto pick = [&]() {
      auto it = live.begin();
      std::advance(it, static_cast<long>(random() % live.size()));
      return it;
    };
    for (int round = 0; round < kRoundsPerStation; ++round) {
      message_pending = false;
      int action = static_cast<int>(random() % 10);
      if (action < 4 || live.empty()) {
        char code[9];
        // Station 1 at sequence 7 makes B00007. The number advances even when the add finds the
        // file full, so no code is used twice.
        std::snprintf(code, sizeof code, "%c%05d", 'A' + station, sequence++);
        int32_t dept = static_cast<int32_t>(random() % 5);
        (void)put_field(2, kFieldCode, code, data_h_);
        (void)put_field(2, kFieldDept, &dept, data_h_);
        (void)put_field(2, kFieldName, code, data_h_);
        int32_t n = 0;
        int rc = record_op(2, n, data_h_, 'A');
        // Not an error here: the other stations may hold the remaining places.
        if (rc == kErrFileFull) continue;
        if (rc != 0 || live.count(n) != 0) return fail(station, "add", rc);
        live[n] = {std::string(code) + std::string(8 - std::strlen(code), ' '), dept};
      } else if (action < 7) {
        auto it = pick();
        int32_t n = it->first;
        int rc = record_op(2, n, data_h_, 'D');
        if (rc != 0) return fail(station, "delete", rc);
        live.erase(it);
      } else if (action < 8) {
        auto it = pick();
        int32_t n = it->first;
        if (lock_record(n, data_h_) != 0) return fail(station, "lock", n);
        int rc = record_op(2, n, data_h_, 'G');
        // Goes round 0 to 4 (4 becomes 0), so the new department differs from the old and the put
        // has a secondary key to move.
        int32_t dept = (it->second.dept + 1) % 5;
        if (rc == 0) rc = put_field(2, kFieldDept, &dept, data_h_);
        if (rc == 0) rc = record_op(2, n, data_h_, 'P');
        // Released before rc is looked at, so a failed get or put does not leave the record
        // locked.
        unlock_record(n, data_h_);
        if (rc != 0) return fail(station, "put", rc);
        it->second.dept = dept;
      } else {
        auto it = pick();
        int32_t n = it->first;
        if (find_code(it->second.code) != n) return fail(station, "find code", n);
        if (find_dept(it->second.dept, n) != n) return fail(station, "find dept", n);
        if (record_op(2, n, data_h_, 'G') != 0) return fail(station, "get", n);
        char code[9];
        (void)get_field(2, kFieldCode, code, data_h_);
        if (it->second.code != code) return fail(station, "record taken over", n);
      }
    }
    // The stream is closed when this method returns, which matters because the child then leaves
    // by _exit, and that runs no destructors.
    std::ofstream out(live_path(station));
    for (const auto& [n, owned] : live) out << n << ' ' << owned.code << ' ' << owned.dept << '\n';
    return 0;
  }

  // A failed check has to travel as an exit status: a gtest expectation in the child would not
  // reach the parent's result.
  static int fail(int station, const char* what, int detail) {
    std::fprintf(stderr, "station %d: %s failed (%d)\n", station, what, detail);
    return 1;
  }

  std::map<int32_t, Owned> read_live(int station) {
    std::map<int32_t, Owned> live;
    std::ifstream in(live_path(station));
    std::string line;
    while (std::getline(in, line)) {
      // The code is 8 characters, blank-padded.
      std::istringstream fields(line);
      int32_t n;
      fields >> n;
      // Skips the one separating blank; read then takes exactly 8 characters, keeping the padding
      // that >> would drop.
      fields.get();
      std::string code(8, ' ');
      fields.read(code.data(), 8);
      int32_t dept;
      fields >> dept;
      live[n] = {code, dept};
    }
    return live;
  }
};

TEST_F(RecordConcurrencyTest, StationsAddDeleteAndFindWithoutLosingCount) {
  make_company(kCapacity);
  std::vector<pid_t> stations;
  for (int s = 0; s < kStations; ++s) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit keeps the child out of the rest of the test and out of TearDown, which would delete
    // the shared directory.
    if (pid == 0) ::_exit(run_station(s));
    stations.push_back(pid);
  }
  for (pid_t pid : stations) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "station process " << pid;
  }

  // No record belongs to two stations, and each holds what its owner wrote.
  std::map<int32_t, Owned> owned;
  for (int s = 0; s < kStations; ++s) {
    for (const auto& [n, o] : read_live(s)) {
      EXPECT_TRUE(owned.emplace(n, o).second) << "record " << n << " held twice";
    }
  }
  Bytes file = read_file_bytes(data_path(kDataFile));
  ASSERT_EQ(file.size(), size_t{kDataRecordLength} * (kCapacity + 1));
  std::set<int32_t> in_use;
  int32_t highest = 0;
  for (int32_t n = 1; n <= kCapacity; ++n) {
    const uint8_t* r = file.data() + static_cast<size_t>(n) * kDataRecordLength;
    if (is_free_image(r)) continue;
    in_use.insert(n);
    highest = n;
    auto it = owned.find(n);
    ASSERT_NE(it, owned.end()) << "record " << n << " in use but owned by none";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 8), it->second.code);
    EXPECT_EQ(get_be32s(r + 8), it->second.dept) << n;
  }
  // Each record in use was found among the owned ones above, so equal sizes mean that no owned
  // record is missing from the file.
  EXPECT_EQ(in_use.size(), owned.size());
  DataFileHeader h = decode_header(file.data());
  EXPECT_EQ(h.record_count, static_cast<int32_t>(in_use.size()));
  EXPECT_EQ(h.highest_record, highest);
  EXPECT_EQ(h.capacity, kCapacity);

  // Both indexes hold exactly the keys of the records in use.
  ASSERT_EQ(open_company(), 0) << reported();
  EXPECT_EQ(check_index(primary_h_), std::vector<std::string>{});
  EXPECT_EQ(check_index(secondary_h_), std::vector<std::string>{});
  std::map<int32_t, std::string> by_code;
  uint8_t key[kMaxKeyLength] = {};
  // Starts with a key length of 0 and goes on with all 12 bytes, 8 of code and 4 of record number.
  // A second key for the same record makes emplace fail.
  for (int32_t n = signed_answer(find_key(key, 0, kFindEqual, primary_h_)); n > 0;
       n = signed_answer(find_key(key, 12, kFindNext, primary_h_))) {
    EXPECT_TRUE(by_code.emplace(n, std::string(reinterpret_cast<char*>(key), 8)).second) << n;
  }
  std::map<int32_t, int32_t> by_dept;
  std::memset(key, 0, sizeof key);
  for (int32_t n = signed_answer(find_key(key, 0, kFindEqual, secondary_h_)); n > 0;
       n = signed_answer(find_key(key, 8, kFindNext, secondary_h_))) {
    EXPECT_TRUE(by_dept.emplace(n, get_be32s(key)).second) << n;
  }
  EXPECT_EQ(by_code.size(), owned.size());
  EXPECT_EQ(by_dept.size(), owned.size());
  for (const auto& [n, o] : owned) {
    // A record missing from the walk yields an empty string here and so fails the comparison.
    EXPECT_EQ(by_code[n], o.code) << n;
    EXPECT_EQ(by_dept[n], o.dept) << n;
  }
}

}  // namespace

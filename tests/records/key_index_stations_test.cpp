// Several stations (processes, each with its own open of the index) insert,
// delete and search at once; record 0 keeps them from seeing or leaving a
// half-changed tree.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/records/key_index_fixture.h"
#include "tests/support/found_answer.h"

namespace {

constexpr int kKl = 8;
constexpr int kStations = 4;
constexpr int kKeysPerStation = 300;

Key station_key(int station, int i) {
  return make_key(std::to_string(1000 + i) + static_cast<char>('A' + station),
                  station * 10000 + i + 1, kKl);
}

// One station's work: its own open of the index, inserts of its keys, a
// search after each, and deletes of every third. 0 when every answer was
// right.
int station_work(const std::string& path, int station) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int handle = -1;
  if (file_open(name.data(), kModeShared, &handle) != 0) return 10;
  FileSlot& slot = file_slots[handle];
  std::memset(&slot, 0, sizeof slot);
  slot.record_length = static_cast<uint16_t>(node_bytes(4, kKl));
  slot.file_no = 2;
  std::memcpy(slot.file_prefix, "VNPY", 5);
  std::memcpy(slot.file_company, "01", 3);
  for (int i = 0; i < kKeysPerStation; ++i) {
    Key key = station_key(station, i);
    if (insert_key(key.data(), handle) != 0) return 11;
    Key probe = key;
    probe.resize(kMaxKeyLength, 0);
    if (signed_answer(find_key(probe.data(), kKl, kFindEqual, handle)) != station * 10000 + i + 1)
      return 12;
  }
  for (int i = 0; i < kKeysPerStation; i += 3) {
    Key key = station_key(station, i);
    if (delete_key(key.data(), handle) != 0) return 13;
  }
  (void)file_close(handle);
  return 0;
}

class KeyIndexStations : public IndexFileTest {};

TEST_F(KeyIndexStations, ConcurrentUpdatesLeaveOneSoundTree) {
  IndexShape shape;
  shape.node_keys = 4;
  shape.key_length = kKl;
  shape.capacity = 2 * kStations * kKeysPerStation;
  shape.max_levels = 16;
  create_index(shape);
  // Reopen shared, as the stations open it.
  close_index();
  std::vector<char> name(path_.begin(), path_.end());
  name.push_back('\0');
  ASSERT_EQ(file_open(name.data(), kModeShared, &handle_), 0);
  file_slots[handle_].record_length = static_cast<uint16_t>(node_length_);

  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(station_work(path_, s));
    children.push_back(pid);
  }
  for (size_t s = 0; s < children.size(); ++s) {
    int status = 0;
    ASSERT_EQ(waitpid(children[s], &status, 0), children[s]);
    EXPECT_TRUE(WIFEXITED(status)) << "station " << s;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "station " << s;
  }

  EXPECT_EQ(problems_text(), "");
  EXPECT_NE(header().damaged, kIndexDamagedMark);
  for (int s = 0; s < kStations; ++s) {
    for (int i = 0; i < kKeysPerStation; ++i) {
      const int32_t want = i % 3 == 0 ? -kErrKeyNotFound : s * 10000 + i + 1;
      ASSERT_EQ(find(station_key(s, i), kKl, kFindEqual), want) << "station " << s << " key " << i;
    }
  }
}

// A search holds record 0 shared for its descent: another station's search
// goes on beside it, while a change waits (in the kernel) until the search
// is done, and to a lock request the record is locked.
TEST_F(KeyIndexStations, SearchesShareRecordZeroAndAChangeWaitsForThem) {
  create_small_index(kKl, 2 * kKeysPerStation);
  ASSERT_EQ(insert(station_key(0, 1)), 0);
  close_index();
  // Two opens of the index, shared, as two stations have it.
  std::vector<char> name(path_.begin(), path_.end());
  name.push_back('\0');
  int other = -1;
  ASSERT_EQ(file_open(name.data(), kModeShared, &handle_), 0);
  ASSERT_EQ(file_open(name.data(), kModeShared, &other), 0);
  file_slots[handle_].record_length = static_cast<uint16_t>(node_length_);
  file_slots[other].record_length = static_cast<uint16_t>(node_length_);
  // This station is in the middle of a search.
  ASSERT_EQ(file_lock_wait(0, node_length_, handle_, true, -1), 0);
  Key probe = station_key(0, 1);
  probe.resize(kMaxKeyLength, 0);
  EXPECT_EQ(signed_answer(find_key(probe.data(), kKl, kFindEqual, other)), 2)
      << "searches run side by side";
  EXPECT_EQ(file_lock(0, node_length_, other), kFopLocked);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(station_work(path_, 1) == 0 ? 0 : 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the change waits for the search";
  EXPECT_EQ(file_unlock(0, node_length_, handle_), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(find(station_key(1, 1), kKl, kFindEqual), 10000 + 2);
  EXPECT_EQ(problems_text(), "");
  EXPECT_EQ(file_close(other), kFopOk);
}

}  // namespace

// A journal is never dropped in silence. A station is killed at every write
// of a small unit; then its journal has one bit flipped, or is cut short,
// at every place of the unit's record (and torn: a cut inside the piece
// being written is a write that reached the disk only in part). The next
// station finds every file exactly as before or after the unit, or refuses
// changes of the files the record names with the journal's name, never
// half. The default run flips one bit of each byte and cuts at every
// eighth; VN_JOURNAL_DAMAGE=all flips every bit and cuts at every byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "platform/fault_injection.h"
#include "records/index_check.h"
#include "records/journal.h"
#include "records/journal_file.h"
#include "services/big_endian.h"
#include "tests/records/record_fixture.h"
#include "tests/support/station_runs.h"

namespace {

constexpr int32_t kCapacity = 40;
constexpr int kPreloaded = 25;
constexpr int32_t kRecord = 7;
constexpr int32_t kNewDept = 9;
constexpr int kEntrySize = 32;

// The files' bytes read and written back in place: thousands of cases, so
// no file is cut and grown again between them.
Bytes bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes b(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

FileImages images_of(const std::vector<std::filesystem::path>& files) {
  FileImages images;
  for (const auto& f : files) images[f.string()] = bytes_of(f);
  return images;
}

void put_back(const FileImages& images) {
  for (const auto& [path, bytes] : images) poke_bytes(path, 0, bytes);
}

bool exhaustive() {
  const char* v = std::getenv("VN_JOURNAL_DAMAGE");
  return v != nullptr && std::strcmp(v, "all") == 0;
}

class JournalDamage : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    fault_clear();
    set_journal_sync(true);
    make_company(kCapacity);
    ASSERT_EQ(open_company(), 0) << reported();
    add_scattered_records(kPreloaded);
    close_all();
    // This process's own journal is let go of: the dead station's is the
    // only one with a unit in hand.
    ASSERT_EQ(journal_checkpoint(), 0);
    forget_journal_files();
    before_ = images();
  }
  void TearDown() override {
    fault_clear();
    RecordFixture::TearDown();
  }

  FileImages images() const {
    return images_of({data_path(kDataFile), data_path(kPrimaryIndex), data_path(kSecondaryIndex)});
  }

  // The small unit: a put of an indexed field (the record, its old key out
  // of the department index and the new one in).
  int station() {
    if (open_company() != 0) return 250;
    int32_t n = kRecord;
    int32_t dept = kNewDept;
    int rc = record_op(2, n, data_h_, 'G');
    if (rc == 0) rc = put_field(2, kFieldDept, &dept, data_h_);
    if (rc == 0) rc = record_op(2, n, data_h_, 'P');
    close_all();
    return rc;
  }

  // The slot whose marker entry names a unit, -1 for none; its record's head.
  int slot_in_hand(int64_t* head) const {
    const Bytes marker = bytes_of(user_ / kMarkerFileName);
    for (int s = 0; s < kJournalSlots && (s + 1) * kEntrySize <= static_cast<int>(marker.size());
         ++s) {
      if (get_be64(marker.data() + s * kEntrySize) != 0) {
        *head = static_cast<int64_t>(get_be64(marker.data() + s * kEntrySize + 8));
        return s;
      }
    }
    return -1;
  }

  // What the next station makes of it: "" when the files are before or
  // after the unit, "refused" when changes of them are refused, else what
  // is wrong.
  std::string next_station(int slot, bool try_a_change) {
    forget_journal_files();
    JournalRecovery r;
    if (recover_journals(&r) != 0) return "recovery failed: " + reported();
    const FileImages now = images();
    if (r.damaged.empty()) {
      if (differing_files(now, before_).empty() || differing_files(now, after_).empty()) return "";
      return "half: differs from before in " + differing_files(now, before_) + ", from after in " +
             differing_files(now, after_);
    }
    int64_t head = 0;
    if (slot_in_hand(&head) != slot) return "a damaged journal whose slot was cleared";
    if (try_a_change) {
      if (open_company() != 0) return "open failed";
      reported();
      int32_t three = 3;
      int32_t dept = 1;
      int rc = record_op(2, three, data_h_, 'G');
      if (rc == 0) rc = put_field(2, kFieldDept, &dept, data_h_);
      if (rc == 0) rc = record_op(2, three, data_h_, 'P');
      const std::string said = reported();
      close_all();
      forget_journal_files();
      if (rc != kMsgJournalDamaged) return "a change was not refused: " + std::to_string(rc);
      if (said.find(shown(kPlaceRecordOp, kMsgJournalDamaged)) == std::string::npos) {
        return "the refusal says: " + said;
      }
      if (differing_files(images(), now) != "") return "the refused change wrote";
    }
    return "refused";
  }

  FileImages before_;
  FileImages after_;
};

TEST_F(JournalDamage, EveryFlipAndCutAtEveryKillPointIsBeforeAfterOrRefused) {
  const auto work = [this] { return station(); };
  count_station_calls(work);
  write_images(before_);
  const long writes = count_station_calls(work);
  ASSERT_GT(writes, 4);
  after_ = images();
  ASSERT_NE(differing_files(after_, before_), "");
  const int bit_step = exhaustive() ? 1 : 8;
  const int cut_step = exhaustive() ? 1 : 8;
  int in_hand = 0;
  int cases = 0;
  int refused = 0;
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    write_images(before_);
    // The journals as they were: what the killed station wrote is where
    // its journal differs.
    std::map<std::string, Bytes> journals;
    for (int s = 0; s < kJournalSlots; ++s) {
      const std::filesystem::path j = user_ / journal_file_name(s);
      if (std::filesystem::exists(j)) journals[j.string()] = bytes_of(j);
    }
    set_journal_sync(true);
    ASSERT_TRUE(run_station(work, FaultKind::kWrite, n, FaultAction::kKill).killed);
    // The next stations' recoveries need not wait for the disk here.
    set_journal_sync(false);
    int64_t head = 0;
    const int slot = slot_in_hand(&head);
    if (slot < 0) {
      // Not begun, or ended: the files are as before or after, whatever
      // the journal holds.
      EXPECT_EQ(next_station(-1, false), "");
      continue;
    }
    ++in_hand;
    const FileImages killed = images();
    const std::filesystem::path journal = user_ / journal_file_name(slot);
    const std::filesystem::path marker = user_ / kMarkerFileName;
    const Bytes marker_bytes = bytes_of(marker);
    const Bytes journal_bytes = bytes_of(journal);
    const Bytes& earlier = journals[journal.string()];
    int64_t end = head;
    for (int64_t i = head; i < static_cast<int64_t>(journal_bytes.size()); ++i) {
      const bool same = i < static_cast<int64_t>(earlier.size()) &&
                        earlier[static_cast<size_t>(i)] == journal_bytes[static_cast<size_t>(i)];
      if (!same) end = i + 1;
    }
    const Bytes record(journal_bytes.begin() + head, journal_bytes.begin() + end);
    // What the next station changes (the data files, the marker entry, a
    // discarded record's head) is put back before every case.
    const auto restore = [&] {
      put_back(killed);
      poke_bytes(marker, 0, marker_bytes);
      poke_bytes(journal, head, record);
    };
    bool change_tried = false;
    for (int64_t at = head; at < end; ++at) {
      for (int bit = 0; bit < 8; bit += bit_step) {
        const int b = bit_step == 1 ? bit : static_cast<int>(at % 8);
        SCOPED_TRACE("bit " + std::to_string(b) + " of byte " + std::to_string(at));
        restore();
        Bytes flipped{static_cast<uint8_t>(record[static_cast<size_t>(at - head)] ^ (1u << b))};
        poke_bytes(journal, at, flipped);
        ++cases;
        const std::string outcome = next_station(slot, !change_tried);
        if (outcome == "refused") {
          ++refused;
          change_tried = true;
          continue;
        }
        ASSERT_EQ(outcome, "");
      }
    }
    for (int64_t cut = head; cut <= end; cut += cut_step) {
      SCOPED_TRACE("journal cut at byte " + std::to_string(cut));
      restore();
      std::filesystem::resize_file(journal, static_cast<uintmax_t>(cut));
      ++cases;
      const std::string outcome = next_station(slot, false);
      std::filesystem::resize_file(journal, journal_bytes.size());
      if (outcome == "refused") {
        ++refused;
        continue;
      }
      ASSERT_EQ(outcome, "");
    }
  }
  EXPECT_GT(in_hand, 2) << "kills that left a unit in hand";
  EXPECT_GT(cases, 1000);
  EXPECT_GT(refused, 0) << "no damage needed refusing";
}

}  // namespace

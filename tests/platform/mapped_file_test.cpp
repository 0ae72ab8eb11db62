/*
 * Checks that reads served by copying from a memory mapping behave like ordinary reads when other
 * processes write, extend, truncate or lock the file. A child process with its own open plays the
 * other station, so the layer under test is not told of those changes. The call counters and
 * mapped_length() tell whether a read went through the mapping, since the bytes alone would look
 * the same. Tests that need a mapping in place read a record first, because it is the first read
 * that creates it.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/dos_files.h"
#include "platform/syscall_counts.h"
#include "tests/services/service_fixture.h"

namespace {

// Records count from 0, so record 1 of a file is its bytes 10-19.
constexpr int kRecord = 10;

class MappedFileTest : public ServiceTest {
 protected:
  // Both switches apply to the whole process and would otherwise carry over into the next test.
  void TearDown() override {
    dos_set_network_mode(-1);
    dos_set_mapped_reads(true);
    ServiceTest::TearDown();
  }

  // Record `n` of kRecord bytes through file_op, as the record layer reads.
  std::string read_record(int handle, int32_t n, int* status) {
    // Cleared for every call: after a short read the unfilled part is zero, not left over from an
    // earlier record. The returned string is 10 characters long either way, so the status has to
    // be checked too.
    uint8_t buffer[kRecord + 1] = {};
    *status = file_read(buffer, n, kRecord, handle);
    return std::string(reinterpret_cast<char*>(buffer), kRecord);
  }

  // Another station (a child process with its own open) writes `bytes` at
  // `offset` and ends.
  void other_station_writes(const std::string& name, int64_t offset, const std::string& bytes) {
    // The child's result tells a failed open (1) from an incomplete write (2).
    int rc = run_in_child([&] {
      int fd = open(path(name).c_str(), O_RDWR);
      if (fd < 0) return 1;
      ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
      close(fd);
      return n == static_cast<ssize_t>(bytes.size()) ? 0 : 2;
    });
    ASSERT_EQ(rc, 0) << "the other station could not write";
  }
};

TEST_F(MappedFileTest, AnotherStationsWriteIsSeenAtOnceWithoutARead) {
  int h = open_with("SEEN.DAT", "0000000000111111111122222222223333333333");
  int status = -1;
  ASSERT_EQ(read_record(h, 1, &status), "1111111111");
  ASSERT_EQ(status, kFopOk);
  ASSERT_EQ(mapped_length(h), 40) << "the first read maps the file";

  other_station_writes("SEEN.DAT", 10, "changed!!!");
  reset_syscall_counts();
  EXPECT_EQ(read_record(h, 1, &status), "changed!!!");
  EXPECT_EQ(status, kFopOk);
  EXPECT_EQ(syscall_counts.reads, 0);
  EXPECT_EQ(syscall_counts.mapped_reads, 1);
  EXPECT_EQ(syscall_counts.map_calls, 0) << "inside the mapping nothing is looked up";
  EXPECT_EQ(read_record(h, 2, &status), "2222222222") << "its neighbour is untouched";

  // Our own writes go through the same page cache.
  ASSERT_EQ(file_write(reinterpret_cast<const uint8_t*>("mine......"), 3, kRecord, h), kFopOk);
  EXPECT_EQ(read_record(h, 3, &status), "mine......");
}

// A tool that reads every record once turns the mapping off: the reads are
// preads, and nothing of the file is mapped.
TEST_F(MappedFileTest, ReadsWithoutTheMappingWhenItIsTurnedOff) {
  dos_set_mapped_reads(false);
  int h = open_with("ONCE.DAT", "0000000000111111111122222222223333333333");
  reset_syscall_counts();
  int status = -1;
  EXPECT_EQ(read_record(h, 2, &status), "2222222222");
  EXPECT_EQ(status, kFopOk);
  EXPECT_EQ(syscall_counts.reads, 1);
  EXPECT_EQ(syscall_counts.mapped_reads, 0);
  EXPECT_EQ(mapped_length(h), 0);
  // The same handle starts using the mapping at its next read, so the switch is consulted when
  // reading and not just when opening.
  dos_set_mapped_reads(true);
  EXPECT_EQ(read_record(h, 3, &status), "3333333333");
  EXPECT_EQ(syscall_counts.mapped_reads, 1);
}

TEST_F(MappedFileTest, AReadPastTheMappedEndSeesWhatTheFileGrewBy) {
  int h = open_with("GROW.DAT", std::string(2 * kRecord, 'a'));
  int status = -1;
  ASSERT_EQ(read_record(h, 0, &status), std::string(kRecord, 'a'));
  ASSERT_EQ(mapped_length(h), 2 * kRecord);

  // Past the end: nothing to copy, the read is short as before.
  read_record(h, 2, &status);
  EXPECT_EQ(status, kFopShort);

  // The file grows from 20 to 35 bytes: the whole of record 2 and the first half of record 3. The
  // mapped length has to follow to 35, not to a record or page boundary.
  other_station_writes("GROW.DAT", 2 * kRecord, std::string(kRecord, 'b') + "ccccc");
  EXPECT_EQ(read_record(h, 2, &status), std::string(kRecord, 'b'));
  EXPECT_EQ(status, kFopOk);
  EXPECT_EQ(mapped_length(h), 3 * kRecord + 5);

  // A record that runs over the end gives the bytes there are and 5.
  uint8_t buffer[kRecord] = {};
  int count = 0;
  ASSERT_EQ(dos_seek(h, 3 * kRecord, kSeekStart, nullptr), 0);
  EXPECT_EQ(dos_read(h, buffer, kRecord, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "ccccc");
  // The position moves by the 5 bytes delivered, from 30 to 35, and not by the 10 asked for.
  // Copying from memory moves no file position by itself, so the layer has to keep it.
  int64_t position = -1;
  ASSERT_EQ(dos_seek(h, 0, kSeekCurrent, &position), 0);
  EXPECT_EQ(position, 3 * kRecord + 5);

  // Growth well past the room mapped ahead is mapped anew.
  const int64_t far = (int64_t{64} << 20) / kRecord * kRecord;
  other_station_writes("GROW.DAT", far, "far away!!");
  EXPECT_EQ(read_record(h, static_cast<int32_t>(far / kRecord), &status), "far away!!");
  EXPECT_EQ(status, kFopOk);
  EXPECT_EQ(read_record(h, 2, &status), std::string(kRecord, 'b'));
}

TEST_F(MappedFileTest, AFileCutShortBehindTheSharingIsAShortReadNotAFault) {
  // Three pages: the first read maps them all.
  constexpr int kPage = 4096;
  int h = open_with("CUT.DAT", std::string(3 * kPage, 'x'));
  int status = -1;
  ASSERT_EQ(read_record(h, 0, &status), std::string(kRecord, 'x'));
  ASSERT_EQ(mapped_length(h), 3 * kPage);

  // A program that ignores the sharing rules truncates the file.
  ASSERT_EQ(::truncate(path("CUT.DAT").c_str(), 0), 0);
  // Record 819 covers bytes 8190-8199 and so spans the second and third pages, both past the new
  // end. Touching a mapped page beyond the end of its file raises SIGBUS, which would end the
  // program; the length has to be found out first.
  read_record(h, (2 * kPage) / kRecord, &status);
  EXPECT_EQ(status, kFopShort) << "the page past the new end is not touched again";

  // The file grows again: reads are served as before.
  other_station_writes("CUT.DAT", 0, std::string(kRecord, 'y'));
  EXPECT_EQ(read_record(h, 0, &status), std::string(kRecord, 'y'));
  EXPECT_EQ(status, kFopOk);
}

TEST_F(MappedFileTest, ARegionAnotherStationHoldsIsStillRefused) {
  int h = open_with("HELD.DAT", std::string(5 * kRecord, 'r'));
  int status = -1;
  ASSERT_EQ(read_record(h, 1, &status), std::string(kRecord, 'r'));
  // The mapping must exist before the lock is taken. Copying memory asks the system nothing, so a
  // held region would go unnoticed unless the layer tests for it.
  ASSERT_GT(mapped_length(h), 0);

  OtherStation holder([&] {
    int fd = open(path("HELD.DAT").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // The lock covers bytes 20-29. Records 1 and 3 end at 19 and begin at 30, so they show that
    // the test does not reach a byte too far on either side.
    fl.l_start = 2 * kRecord;
    fl.l_len = kRecord;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : 1;
  });
  ASSERT_EQ(holder.setup_result(), 0);
  const struct {
    int32_t record;
    int status;
  } cases[] = {{2, kFopLocked}, {1, kFopOk}, {3, kFopOk}};
  for (const auto& c : cases) {
    read_record(h, c.record, &status);
    EXPECT_EQ(status, c.status) << "record " << c.record;
  }
  holder.release();
  read_record(h, 2, &status);
  EXPECT_EQ(status, kFopOk) << "released";
}

TEST_F(MappedFileTest, AHandleOpenedAgainReadsItsNewFile) {
  int first = open_with("ONE.DAT", std::string(kRecord, '1'));
  int status = -1;
  ASSERT_EQ(read_record(first, 0, &status), std::string(kRecord, '1'));
  ASSERT_EQ(file_close(first), kFopOk);
  EXPECT_EQ(mapped_length(first), 0) << "closing drops the mapping";
  // Both files are 10 bytes long, so a mapping left behind under the reused handle number would
  // give the ones of the first file without its length betraying it.
  int second = open_with("TWO.DAT", std::string(kRecord, '2'));
  ASSERT_EQ(second, first) << "the same handle number is handed out";
  EXPECT_EQ(read_record(second, 0, &status), std::string(kRecord, '2'));
}

TEST_F(MappedFileTest, NetworkFilesAndDevicesAreReadWithoutAMapping) {
  dos_set_network_mode(1);
  int h = open_with("NET.DAT", std::string(2 * kRecord, 'n'));
  int status = -1;
  reset_syscall_counts();
  EXPECT_EQ(read_record(h, 1, &status), std::string(kRecord, 'n'));
  EXPECT_EQ(status, kFopOk);
  EXPECT_EQ(mapped_length(h), 0);
  EXPECT_EQ(syscall_counts.reads, 1);
  EXPECT_EQ(syscall_counts.lock_calls, 2) << "the momentary lock stays";

  // A device is read as it was, never mapped.
  dos_set_network_mode(0);
  int device = -1;
  ASSERT_EQ(dos_open("/dev/zero", kShareShared, &device), 0);
  uint8_t buffer[8];
  // Filled with something other than zero, so that the zero found in the last byte must have come
  // from the device.
  std::memset(buffer, 'x', sizeof buffer);
  int count = 0;
  EXPECT_EQ(dos_read(device, buffer, 8, &count), 0);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(buffer[7], 0);
  EXPECT_EQ(mapped_length(device), 0);
  dos_close(device);
}

}  // namespace

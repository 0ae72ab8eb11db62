/*
 * Runs the file operations on real files in the test's directory and checks the result number, the
 * handle and the bytes left on disk. A name goes in through a writable NameBuffer, because the
 * operations change it in place. Open and create return a result and pass the handle out through a
 * pointer, and that handle then serves reads, writes, seeks and locks until file_close. The same
 * operations can be reached by number through file_op, which takes its arguments in a FileOpArgs.
 */
#include "services/file_op.h"

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "screen/video_state.h"
#include "services/error_map.h"
#include "tests/services/service_fixture.h"

namespace {

// The bytes repeat every 251 places, a length that shares no factor with the record sizes used
// here, so a read from a wrong record shows. Record 3 of 216 bytes starts with 648 % 251 = 146,
// record 2 with 432 % 251 = 181.
std::string pattern(int size) {
  std::string s(size, '\0');
  for (int i = 0; i < size; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

using FileOpTest = ServiceTest;

TEST_F(FileOpTest, CreateWithModeZeroRefusesAnExistingFileAndKeepsIt) {
  write_text_file(path("KEEP.DAT"), "contents");
  NameBuffer n(path("KEEP.DAT"));
  // Starts at 99 so that the -1 below proves a refused create sets the handle itself.
  int handle = 99;
  EXPECT_EQ(file_create(n.get(), kModeShared, &handle), kFopExists);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(read_text_file(path("KEEP.DAT")), "contents");
}

TEST_F(FileOpTest, CreateWithModeOneTruncatesAndHoldsTheFileExclusively) {
  write_text_file(path("CUT.DAT"), "contents");
  NameBuffer n(path("CUT.DAT"));
  int handle = -1;
  ASSERT_EQ(file_create(n.get(), kModeExclusive, &handle), kFopOk);
  EXPECT_EQ(read_text_file(path("CUT.DAT")), "");
  NameBuffer again(path("CUT.DAT"));
  int other = -1;
  // The first handle is still open, so even the same process is refused a shared open.
  EXPECT_EQ(file_open(again.get(), kModeShared, &other), kFopInUse);
  EXPECT_EQ(other, -1);
}

TEST_F(FileOpTest, CreateOfANewFileLeavesItOpenForWriting) {
  NameBuffer n(path("NEW.DAT"));
  int handle = -1;
  ASSERT_EQ(file_create(n.get(), kModeShared, &handle), kFopOk);
  const uint8_t bytes[] = {'a', 'b', 'c'};
  EXPECT_EQ(file_write(bytes, 0, 3, handle), kFopOk);
  EXPECT_EQ(file_close(handle), kFopOk);
  EXPECT_EQ(read_text_file(path("NEW.DAT")), "abc");
}

TEST_F(FileOpTest, NamesAreUpperCasedInTheirLastComponentOnly) {
  std::filesystem::create_directories(dir_ / "lower");
  NameBuffer n(path("lower/new.dat"));
  int handle = -1;
  ASSERT_EQ(file_create(n.get(), kModeShared, &handle), kFopOk);
  // The upper-cased name is written back into the caller's buffer. The directory part stays as it
  // was, since on a case-sensitive file system LOWER would be another directory.
  EXPECT_EQ(std::string(n.get()), path("lower/NEW.DAT"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "lower" / "NEW.DAT"));
  EXPECT_EQ(file_close(handle), kFopOk);
  // A new buffer with the lower-case name, so that the delete has to change the case itself.
  NameBuffer d(path("lower/new.dat"));
  EXPECT_EQ(file_delete(d.get()), kFopOk);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "lower" / "NEW.DAT"));
}

TEST_F(FileOpTest, ReadRecordTakesItsBytesFromRecordTimesSize) {
  int handle = open_with("REC.DAT", pattern(216 * 5));
  uint8_t record[216];
  // Record 3 of 216 bytes starts at 3 * 216 = 648.
  ASSERT_EQ(file_read(record, 3, 216, handle), kFopOk);
  std::string expected = pattern(216 * 5).substr(648, 216);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 216), expected);
}

TEST_F(FileOpTest, ShortTransfersAnswerFive) {
  struct Case {
    int32_t record_no;
    int size;
    int result;
  };
  // A 1000-byte file.
  const Case cases[] = {{0, 1000, kFopOk},   {1, 500, kFopOk},    {4, 216, kFopShort},
                        {5, 216, kFopShort}, {9, 216, kFopShort}, {1, 999, kFopShort}};
  // Record 1 of 500 bytes ends exactly at byte 1000 and is complete. Record 4 of 216 starts at 864
  // and finds only 136 bytes, record 5 starts at 1080, past the end, and record 1 of 999 finds a
  // single byte. A partial transfer and an empty one get the same answer.
  int handle = open_with("SHORT.DAT", pattern(1000));
  uint8_t buffer[1000];
  for (const Case& c : cases)
    EXPECT_EQ(file_read(buffer, c.record_no, c.size, handle), c.result)
        << "record " << c.record_no << " size " << c.size;
}

TEST_F(FileOpTest, NegativeRecordNumberTransfersAtTheCurrentPosition) {
  int handle = open_with("POS.DAT", pattern(300));
  // From 100 on, each transfer moves the position by its size: the reads take 100 to 109 and 110
  // to 119, and the write lands at 120.
  ASSERT_EQ(file_seek(handle, 100), kFopOk);
  uint8_t buffer[10];
  ASSERT_EQ(file_read(buffer, -1, 10, handle), kFopOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), pattern(300).substr(100, 10));
  ASSERT_EQ(file_read(buffer, -1, 10, handle), kFopOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), pattern(300).substr(110, 10));
  const uint8_t x[2] = {'X', 'Y'};
  ASSERT_EQ(file_write(x, -1, 2, handle), kFopOk);
  // The file has not been closed yet, so a write must reach it without waiting for the close.
  EXPECT_EQ(read_text_file(path("POS.DAT")).substr(120, 2), "XY");
}

TEST_F(FileOpTest, OpenWithBitOnePositionsAtTheEnd) {
  write_text_file(path("APP.DAT"), "12345");
  NameBuffer n(path("APP.DAT"));
  int handle = -1;
  ASSERT_EQ(file_open(n.get(), kModeAppend, &handle), kFopOk);
  const uint8_t x[1] = {'!'};
  // Record number -1 writes at the position the open has set. From the start of the file the
  // result would be "!2345".
  ASSERT_EQ(file_write(x, -1, 1, handle), kFopOk);
  EXPECT_EQ(read_text_file(path("APP.DAT")), "12345!");
}

TEST_F(FileOpTest, CloseLeavesTheStandardHandlesAlone) {
  struct Case {
    int handle;
    int result;
  };
  // Handle -1, as a failed open leaves it, can be closed without harm. Handles 7 and 19 belong to
  // no open file and are refused.
  const Case cases[] = {{-1, kFopOk}, {0, kFopOk},        {1, kFopOk},        {2, kFopOk},
                        {4, kFopOk},  {7, kFopBadHandle}, {19, kFopBadHandle}};
  for (const Case& c : cases) EXPECT_EQ(file_close(c.handle), c.result) << "handle " << c.handle;
  // Closing handle 1 answered kFopOk, yet the handle must still be open.
  EXPECT_TRUE(dos_handle_open(1));
}

TEST_F(FileOpTest, FailuresMapToFrameworkNumbers) {
  NameBuffer missing(path("NONE.DAT"));
  NameBuffer in_missing_dir(path("nodir/NONE.DAT"));
  NameBuffer create_in_missing(path("nodir/NEW.DAT"));
  NameBuffer delete_missing(path("NONE.DAT"));
  int handle = -1;
  EXPECT_EQ(file_open(missing.get(), kModeShared, &handle), kFopNotFound);
  // A missing directory gives the same number as a missing file, for open as for create.
  EXPECT_EQ(file_open(in_missing_dir.get(), kModeShared, &handle), kFopNotFound);
  EXPECT_EQ(file_create(create_in_missing.get(), kModeShared, &handle), kFopNotFound);
  EXPECT_EQ(file_delete(delete_missing.get()), kFopNotFound);
  uint8_t buffer[4];
  // No file is open on handle 9, and transfers and locks must say so with the same number.
  EXPECT_EQ(file_read(buffer, 0, 4, 9), kFopBadHandle);
  EXPECT_EQ(file_write(buffer, 0, 4, 9), kFopBadHandle);
  EXPECT_EQ(file_lock(0, 4, 9), kFopBadHandle);
}

TEST_F(FileOpTest, ADirectoryCannotBeOpenedAsAFile) {
  std::filesystem::create_directories(dir_ / "SUB.DAT");
  NameBuffer n(path("SUB.DAT"));
  int handle = -1;
  // The name exists, so the answer is kFopInUse and not kFopNotFound.
  EXPECT_EQ(file_open(n.get(), kModeShared, &handle), kFopInUse);
}

TEST_F(FileOpTest, ExclusiveAndSharedOpensInOneProcess) {
  for (const SharingCase& c : kSharingCases) {
    // Both handles are closed at the end of each round, or the next case would meet a file still
    // held. A refused second open leaves -1, which file_close accepts.
    int first = open_with("SHARE.DAT", "x", c.held);
    NameBuffer n(path("SHARE.DAT"));
    int second = -1;
    EXPECT_EQ(file_open(n.get(), c.asked, &second), c.result) << c.held << " then " << c.asked;
    (void)file_close(second);
    (void)file_close(first);
  }
}

TEST_F(FileOpTest, HandlesRunOutAsTooManyOpenFiles) {
  write_text_file(path("MANY.DAT"), "x");
  std::vector<int> open_handles;
  int result = kFopOk;
  // The loop is meant to end with the first refusal. The bound only keeps it finite if none comes.
  for (int i = 0; i < kDosHandleCount && result == kFopOk; ++i) {
    NameBuffer n(path("MANY.DAT"));
    int handle = -1;
    result = file_open(n.get(), kModeShared, &handle);
    if (result == kFopOk) {
      // Handles 0 to 2 are the standard ones and are not given to files.
      EXPECT_GE(handle, 3);
      EXPECT_LT(handle, kDosHandleCount);
      open_handles.push_back(handle);
    }
  }
  EXPECT_EQ(result, kFopTooManyFiles);
  // The lowest free handle comes back first.
  EXPECT_EQ(file_close(open_handles[2]), kFopOk);
  NameBuffer n(path("MANY.DAT"));
  int handle = -1;
  EXPECT_EQ(file_open(n.get(), kModeShared, &handle), kFopOk);
  EXPECT_EQ(handle, open_handles[2]);
}

TEST_F(FileOpTest, CodesOutsideTheTableAnswerMinusOne) {
  FileOpArgs args;
  // Codes beyond either end of the table get kFopBadCode, whereas kFileOpNothing is a valid code
  // that succeeds without doing anything with the arguments.
  EXPECT_EQ(file_op(15, args), kFopBadCode);
  EXPECT_EQ(file_op(-1, args), kFopBadCode);
  EXPECT_EQ(file_op(kFileOpNothing, args), kFopOk);
}

TEST_F(FileOpTest, TheNumberedEntryReachesEachOperation) {
  write_text_file(path("ENTRY.DAT"), pattern(100));
  NameBuffer n(path("entry.dat"));
  int handle = -1;
  FileOpArgs open_args;
  open_args.name = n.get();
  open_args.handle_out = &handle;
  ASSERT_EQ(file_op(kFileOpOpen, open_args), kFopOk);
  uint8_t buffer[10];
  FileOpArgs read_args;
  read_args.buffer = buffer;
  // Record 2 of 10 bytes starts at byte 20.
  read_args.record_no = 2;
  read_args.size = 10;
  read_args.handle = handle;
  ASSERT_EQ(file_op(kFileOpRead, read_args), kFopOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), pattern(100).substr(20, 10));
  FileOpArgs seek_args;
  seek_args.handle = handle;
  // A position before the start of the file makes the seek fail. Seek has no entry in the error
  // map, so the failure is returned without the prompt, and no key is needed here.
  seek_args.offset = -5;
  EXPECT_EQ(file_op(kFileOpSeek, seek_args), kFopSystemError);
  FileOpArgs close_args;
  close_args.handle = handle;
  EXPECT_EQ(file_op(kFileOpClose, close_args), kFopOk);
  EXPECT_EQ(console_->take_output(), "") << "a failed seek is no unexplained error";
}

TEST_F(FileOpTest, DateTextKeepsEightCharactersInEveryCentury) {
  struct Case {
    DosDateTime when;
    const char* date;
    const char* time;
  };
  // The separator tells the century: 12/31/99 is 1999 and 12.31.99 is 2099. Dots begin with the
  // year 2000, so the text stays at eight characters. 29 February 2000 is given as the 28th, while
  // the one in 2028 is kept.
  const Case cases[] = {{{1991, 3, 5, 9, 7}, "03/05/91", "09:07"},
                        {{1999, 12, 31, 23, 59}, "12/31/99", "23:59"},
                        {{2000, 1, 1, 0, 0}, "01.01.00", "00:00"},
                        {{2026, 12, 24, 14, 30}, "12.24.26", "14:30"},
                        {{2099, 6, 15, 12, 0}, "06.15.99", "12:00"},
                        {{2099, 12, 31, 23, 59}, "12.31.99", "23:59"},
                        // The dot series has no 29 February 2000.
                        {{2000, 2, 29, 8, 0}, "02.28.00", "08:00"},
                        {{2000, 3, 1, 8, 0}, "03.01.00", "08:00"},
                        {{2028, 2, 29, 8, 0}, "02.29.28", "08:00"}};
  for (const Case& c : cases) {
    set_fixed_clock(c.when);
    char date[kDateTextSize] = "";
    char time[kTimeTextSize] = "";
    EXPECT_EQ(file_date_time(date, time), kFopOk);
    EXPECT_STREQ(date, c.date) << c.when.year << "-" << c.when.month << "-" << c.when.day;
    EXPECT_STREQ(time, c.time) << c.when.hour << ":" << c.when.minute;
  }
  // The fixed clock is global and would otherwise stay in force for later tests.
  clear_fixed_clock();
}

TEST_F(FileOpTest, ConsoleNumberComesFromTheConsole) {
  video_state.console_number = 7;
  FileOpArgs args;
  // The number comes back as the return value itself, so for this code a value other than kFopOk
  // is no failure.
  EXPECT_EQ(file_op(kFileOpConsoleNumber, args), 7);
}

}  // namespace

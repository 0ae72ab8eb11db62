/*
 * Checks how map_error turns a failed operation into a framework result number. The operation and
 * errno are looked at first, and where errno has no entry the global extended_error decides. When
 * neither explains the failure, map_error writes a prompt to the console and waits for a key, so a
 * test that expects this queues the key before the call. The system's reason is then kept until
 * describe_system_failure puts it behind a file name.
 */
#include "services/error_map.h"

#include <cerrno>

#include "tests/services/service_fixture.h"

namespace {

using ErrorMapTest = ServiceTest;

TEST_F(ErrorMapTest, RunTimeErrorNumbersByOperation) {
  struct Case {
    int op;
    int error;
    int result;
  };
  // The same errno means different things by operation: EACCES gives 7 for create and open, 1 for
  // delete and 6 for read, write and lock.
  const Case cases[] = {
      {kFileOpCreate, ENOENT, 1},  {kFileOpCreate, EEXIST, 2},  {kFileOpCreate, EACCES, 7},
      {kFileOpCreate, ENOTDIR, 1}, {kFileOpCreate, EMFILE, 13}, {kFileOpCreate, ENOSPC, 4},
      {kFileOpCreate, EXDEV, 9},   {kFileOpDelete, ENOENT, 1},  {kFileOpDelete, EACCES, 1},
      {kFileOpDelete, ENOTDIR, 1}, {kFileOpDelete, EXDEV, 9},   {kFileOpOpen, ENOENT, 1},
      {kFileOpOpen, EEXIST, 2},    {kFileOpOpen, EACCES, 7},    {kFileOpOpen, EMFILE, 13},
      {kFileOpOpen, ENOSPC, 4},    {kFileOpOpen, EBADF, 7},     {kFileOpOpen, EXDEV, 9},
      {kFileOpClose, EBADF, 12},   {kFileOpRead, EBADF, 12},    {kFileOpRead, ENOSPC, 4},
      {kFileOpRead, EACCES, 6},    {kFileOpRead, EAGAIN, 6},    {kFileOpWrite, EBADF, 12},
      {kFileOpWrite, EFBIG, 4},    {kFileOpWrite, ENOSPC, 4},   {kFileOpWrite, EACCES, 6},
      {kFileOpLock, EBADF, 12},    {kFileOpLock, EACCES, 6},    {kFileOpLock, EDEADLK, 6},
      {kFileOpLock, EAGAIN, 6},    {kFileOpUnlock, EDEADLK, 6}, {kFileOpUnlock, EAGAIN, 6},
  };
  // With no extended code, the numbers below can only come from errno.
  extended_error = 0;
  for (const Case& c : cases)
    EXPECT_EQ(map_error(c.op, c.error), c.result) << "op " << c.op << " errno " << c.error;
  // An error with an entry must not prompt, and no key has been queued to answer one.
  EXPECT_EQ(console_->take_output(), "");
}

TEST_F(ErrorMapTest, ExtendedCodesWhenTheRunTimeNumberHasNoEntry) {
  struct Case {
    int op;
    int extended;
    int result;
  };
  // An extended code can also turn a failure into success: codes 1 and 253 give 0 for a lock,
  // while 33 gives 6.
  const Case cases[] = {{kFileOpCreate, 15, 9},  {kFileOpCreate, 156, 1}, {kFileOpDelete, 128, 7},
                        {kFileOpDelete, 255, 1}, {kFileOpOpen, 5, 7},     {kFileOpOpen, 129, 13},
                        {kFileOpOpen, 157, 13},  {kFileOpRead, 162, 6},   {kFileOpWrite, 162, 6},
                        {kFileOpLock, 1, 0},     {kFileOpLock, 33, 6},    {kFileOpLock, 253, 0},
                        {kFileOpUnlock, 255, 6}};
  for (const Case& c : cases) {
    extended_error = c.extended;
    // Neither -1 nor EIO has an entry for these operations, so both must lead to the same extended
    // code.
    EXPECT_EQ(map_error(c.op, -1), c.result) << "op " << c.op << " code " << c.extended;
    EXPECT_EQ(map_error(c.op, EIO), c.result) << "op " << c.op << " code " << c.extended;
  }
  // The last case leaves 255 in the global.
  extended_error = 0;
  EXPECT_EQ(console_->take_output(), "");
}

TEST_F(ErrorMapTest, UnexplainedErrorIsReportedAndWaitsForAKey) {
  extended_error = 0;
  console_->terminal.push("\r");
  EXPECT_EQ(map_error(kFileOpRead, EIO), kFopSystemError);
  EXPECT_EQ(console_->take_output(),
            "\r\nUnknown Error:Function Code:4: errno:5: doserrno:0:\r\nTouch RTN:");
  // The queued key must be used up, which shows that the call waited for it.
  EXPECT_TRUE(console_->terminal.keys.empty());
}

// The failure waits for the report that names its file: what was being
// done and the system's reason, once.
TEST_F(ErrorMapTest, AnUnexplainedFailureIsDescribedWithTheFileOnce) {
  struct Case {
    int op;
    int error;
    const char* said;
  };
  const Case cases[] = {
      {kFileOpWrite, EIO, "VNPY0101.DAT, writing: Input/output error"},
      {kFileOpRead, EIO, "VNPY0101.DAT, reading: Input/output error"},
      {kFileOpLock, ENOLCK, "VNPY0101.DAT, locking: No locks available"},
      {kFileOpOpen, EROFS, "VNPY0101.DAT, opening: Read-only file system"},
  };
  extended_error = 0;
  for (const Case& c : cases) {
    console_->terminal.push("\r");
    EXPECT_EQ(map_error(c.op, c.error), kFopSystemError);
    EXPECT_EQ(describe_system_failure("VNPY0101.DAT"), c.said);
    // The first description uses up the reason, so the second gives back the bare name and an old
    // reason cannot stick to a later file.
    EXPECT_EQ(describe_system_failure("VNPY0101.DAT"), "VNPY0101.DAT") << "said twice";
  }
  console_->take_output();
}

TEST_F(ErrorMapTest, OperationsWithoutARowGiveElevenSilently) {
  struct Case {
    int op;
    int error;
  };
  // For seek the errno makes no difference: EINVAL and -1 end in the same number.
  const Case cases[] = {{kFileOpSeek, EINVAL}, {kFileOpSeek, -1}, {kFileOpOpenPrinter, EIO}};
  for (const Case& c : cases)
    EXPECT_EQ(map_error(c.op, c.error), kFopSystemError) << "op " << c.op << " errno " << c.error;
}

}  // namespace

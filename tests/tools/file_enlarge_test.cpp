// vndata enlarge gives a full data or index file more places: the add that
// found it full goes into them, a data file's indexes keep up with its new
// places, and a kill or a failing write at any moment leaves the files as
// they were or wholly enlarged.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "platform/terminal.h"
#include "records/catalogue.h"
#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/big_endian.h"
#include "tests/support/answer_every_prompt.h"
#include "tests/support/console_fixture.h"
#include "tests/support/station_runs.h"
#include "tests/support/test_installation.h"
#include "tests/support/tool_run.h"
#include "tests/tools/install_fixture.h"
#include "tools/catalogue_compiler.h"
#include "tools/framework_file.h"
#include "tools/index_builder.h"

namespace {

// The data file comes first and its indexes after it. The first test relies on this order:
// before[0] is the master's image, and its loop over the indexes starts at 1.
constexpr int kMasterFiles[] = {kFileEmployeeMaster, kFileEmployeeNumberIndex,
                                kFileEmployeeNameIndex, kFileEmployeeSocialIndex};

// Looks at the half-open range from `from` up to but not including `to`, so an empty range counts
// as free. The bytes are indexed without a bounds check; callers assert the file's size first.
bool all_free(const std::vector<uint8_t>& bytes, int64_t from, int64_t to) {
  for (int64_t i = from; i < to; ++i)
    if (bytes[static_cast<size_t>(i)] != kFreeByte) return false;
  return true;
}

// Gives each test a fresh installation in its own scratch directory. Employees are added inside
// the test process through the record layer, while enlarge and check go through run_vndata, so the
// two meet only in the files on disk. That is why add_employees closes its files before it
// returns.
class FileEnlarge : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_dir("enlarge");
    // No employees, and every file as small as the builder makes it.
    InstallOptions options = install_options(dir_, 0);
    // Only a request: the tests read the capacity the builder really gave from the file's header
    // and count from that.
    options.demo.capacity = 1;
    build_or_fail(options);
    use_installation(dir_);
    // This setting and the terminal device outlast a single test, so TearDown sets both again.
    set_journal_sync(false);
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
    // From here on what the record layer shows is gathered in user_.output, where add_employees
    // picks it up.
    set_terminal_device(&user_);
  }
  void TearDown() override {
    // The files are closed while the directory still exists, and the terminal device is moved off
    // user_, which ends with the fixture.
    close_open_files();
    set_terminal_device(&console_->terminal);
    set_journal_sync(true);
    message_pending = false;
    console_.reset();
    fs::remove_all(dir_);
  }

  fs::path data_file(int number) const {
    char name[16];
    // Two digits, zero-filled: file 1 gives VNPY0101.DAT, file 17 gives VNPY0117.DAT. These twelve
    // characters and the closing null fit the 16 bytes.
    std::snprintf(name, sizeof name, "VNPY01%02d.DAT", number);
    return dir_ / "data" / name;
  }
  std::vector<fs::path> files(const std::vector<int>& numbers) const {
    std::vector<fs::path> paths;
    for (int n : numbers) paths.push_back(data_file(n));
    return paths;
  }
  // Lists what the directory holds at the moment of the call, so each image taken for a comparison
  // asks for the list anew.
  std::vector<fs::path> every_file() const {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir_ / "data")) paths.push_back(entry.path());
    return paths;
  }
  std::vector<fs::path> master_files() const {
    return files(std::vector<int>(std::begin(kMasterFiles), std::end(kMasterFiles)));
  }
  // The directory is quoted but `rest` is not, so that "1 300" reaches the tool as two arguments.
  // `environment` holds settings such as VN_FAULT for this one run.
  ToolRun enlarge(const std::string& rest, const std::string& environment = "") const {
    return run_vndata("enlarge '" + dir_.string() + "' " + rest, environment);
  }
  // vndata check's complaints; empty when it passes.
  std::string check() const {
    // Both the exit status and the closing line must be right. Returning the output instead of a
    // bool lets EXPECT_EQ(check(), "") print the complaints when it fails.
    const ToolRun r = run_vndata("check '" + dir_.string() + "'");
    return r.status == 0 && r.out.find("company 01: no problems") != std::string::npos ? "" : r.out;
  }
  DataFileHeader header(int file) const {
    const std::vector<uint8_t> bytes = file_bytes(data_file(file));
    return decode_header(bytes.data());
  }
  // Record length of a file whose size is what its capacity says.
  int record_length(int file) const {
    // One is added because place 0, with the header, takes a record's length as well: a file of
    // 1,100 bytes with capacity 10 has records of 100 bytes.
    return static_cast<int>(fs::file_size(data_file(file)) / (header(file).capacity + 1));
  }
  // The entry is returned as a copy because the catalogue it is found in is local to this call. A
  // number that is not there gives an empty CatFile.
  CatFile catalogue_file(int number) const {
    std::vector<uint8_t> bytes;
    std::string error;
    CatalogueSource catalogue;
    EXPECT_TRUE(read_bytes((dir_ / "user" / "VNPY01FR.DAT").string(), bytes, error)) << error;
    EXPECT_TRUE(read_catalogue(bytes, catalogue, error)) << error;
    const CatFile* f = catalogue.find(number);
    return f ? *f : CatFile{};
  }

  // Adds employees through the record layer, as a program does, until
  // `count` are in or one is refused; returns the last add's answer.
  int add_employees(int count, std::vector<int32_t>* added = nullptr) {
    int master = -1, by_number = -1, by_name = -1, by_social = -1;
    // The request with file number 0 ends the list. All three indexes are opened with the master,
    // so that an add files its keys in each of them.
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master},
                              {kFileEmployeeNumberIndex, 0, 0, &by_number},
                              {kFileEmployeeNameIndex, 0, 0, &by_name},
                              {kFileEmployeeSocialIndex, 0, 0, &by_social},
                              {0, 0, 0, nullptr}};
    if (open_files("VNPY", "01", requests) != 0) return -1;
    int rc = 0;
    for (int i = 0; i < count && rc == 0; ++i) {
      char number[16];
      // The counter runs on across calls, so number, name and social security keys never repeat
      // within a test. It also moves on for a refused add: the next call uses a new number, not
      // the refused one.
      std::snprintf(number, sizeof number, "%06d", ++employees_);
      clear_record_buffer(master);
      EXPECT_EQ(put_text_field(master, kIndexedGroup, kFieldEmployeeNumber, number), kFopOk);
      EXPECT_EQ(
          put_text_field(master, kIndexedGroup, kFieldEmployeeName, std::string("NAME ") + number),
          kFopOk);
      EXPECT_EQ(put_text_field(master, kIndexedGroup, kFieldSocialSecurity, number), kFopOk);
      int32_t n = 0;
      // On success n holds the record number the add was given. Any other answer ends the loop and
      // is what the caller gets.
      rc = record_op(kIndexedGroup, n, master, kOpAdd);
      if (rc == 0 && added != nullptr) added->push_back(n);
    }
    // Kept for the caller's checks and failure messages, then cleared, so that shown_ holds the
    // messages of the latest call alone.
    shown_ = user_.output;
    user_.output.clear();
    message_pending = false;
    close_open_files();
    return rc;
  }

  fs::path dir_;
  std::unique_ptr<ScriptedConsole> console_;
  AnswerEveryPrompt user_;
  int employees_ = 0;
  std::string shown_;
};

TEST_F(FileEnlarge, TheAddRefusedByAFullDataFileGoesIntoItsNewPlacesAndItsIndexesKeepUp) {
  const int32_t capacity = header(kFileEmployeeMaster).capacity;
  // One add more than there are places: with capacity 4, four go in and the fifth is answered with
  // kErrFileFull.
  ASSERT_EQ(add_employees(capacity + 1), kErrFileFull);
  EXPECT_NE(shown_.find("File is full: VNPY0101.DAT"), std::string::npos) << shown_;
  EXPECT_NE(shown_.find("vndata enlarge"), std::string::npos) << shown_;
  const DataFileHeader full = header(kFileEmployeeMaster);
  ASSERT_EQ(full.record_count, capacity);
  std::vector<std::vector<uint8_t>> before;
  // Images of the full files, in the order of kMasterFiles, to compare byte for byte with the
  // enlarged ones.
  for (int f : kMasterFiles) before.push_back(file_bytes(data_file(f)));

  // More places than the indexes' node places can file keys for, so that
  // the adds below fail unless the indexes grow as well.
  constexpr int32_t kPlaces = 300;
  // The 300 here must stay equal to kPlaces, from which the expected capacities and record numbers
  // are worked out.
  const ToolRun run = enlarge("1 300");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("VNPY0101.DAT: enlarged from " + std::to_string(capacity) + " to " +
                         std::to_string(capacity + kPlaces) + " places"),
            std::string::npos)
      << run.out;
  const DataFileHeader grown = header(kFileEmployeeMaster);
  EXPECT_EQ(grown.capacity, capacity + kPlaces);
  EXPECT_EQ(grown.record_count, full.record_count);
  EXPECT_EQ(grown.highest_record, full.highest_record);
  EXPECT_EQ(grown.next_free, capacity + 1) << "the search for a free record starts at the new ones";
  const int length = record_length(kFileEmployeeMaster);
  const std::vector<uint8_t> bytes = file_bytes(data_file(kFileEmployeeMaster));
  // An assertion rather than an expectation, as the comparisons below index into the bytes and
  // need the full length.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(grown.capacity + 1) * length);
  EXPECT_TRUE(
      std::equal(before[0].begin() + kHeaderSize, before[0].end(), bytes.begin() + kHeaderSize))
      << "the records in use and the control record are kept";
  // The new places start after place 0 and the old records: with capacity 4 and a length of 100
  // that is byte 500.
  EXPECT_TRUE(all_free(bytes, int64_t{capacity + 1} * length, bytes.size()));

  for (size_t i = 1; i < std::size(kMasterFiles); ++i) {
    const int f = kMasterFiles[i];
    const std::vector<uint8_t> index = file_bytes(data_file(f));
    const IndexHeader was = get_index_header(before[i].data());
    const IndexHeader now = get_index_header(index.data());
    // Node 0 holds the index's header, hence the added one, as with the records of a data file.
    const int node = static_cast<int>(before[i].size() / (was.capacity + 1));
    // As many as a rebuild gives the index for the data file's places.
    CatFile def = catalogue_file(f);
    // The level limit comes from the index's own header, so that index_capacity reckons with the
    // limit the file was built with.
    def.max_levels = was.max_levels;
    EXPECT_EQ(now.capacity, index_capacity(def, grown.capacity)) << f;
    EXPECT_GT(now.capacity, was.capacity) << f;
    EXPECT_EQ(now.record_count, was.record_count) << f;
    EXPECT_EQ(now.root, was.root) << f;
    ASSERT_EQ(index.size(), static_cast<size_t>(now.capacity + 1) * node) << f;
    // Starts at node 1, since the counts in the header node do change. Every old node must stay as
    // it was, which together with the unchanged root leaves the tree itself untouched.
    EXPECT_TRUE(std::equal(before[i].begin() + node, before[i].end(), index.begin() + node)) << f;
    EXPECT_TRUE(all_free(index, int64_t{was.capacity + 1} * node, index.size())) << f;
  }
  EXPECT_EQ(check(), "");

  std::vector<int32_t> added;
  // 301 adds for 300 new places: the last one must be refused because the data file is full again.
  // Had an index run out of nodes first, the answer would be a different one.
  EXPECT_EQ(add_employees(kPlaces + 1, &added), kErrFileFull) << shown_;
  ASSERT_EQ(added.size(), static_cast<size_t>(kPlaces)) << shown_;
  // The new places are handed out from the first to the last, without a gap at either end.
  EXPECT_EQ(added.front(), capacity + 1);
  EXPECT_EQ(added.back(), capacity + kPlaces);
  EXPECT_EQ(check(), "");
}

TEST_F(FileEnlarge, TheAddRefusedByAnIndexWithoutAFreeNodeGoesIntoItsNewNodePlaces) {
  // The number index cut to the nodes it uses: none, as there is no
  // employee yet.
  const fs::path index = data_file(kFileEmployeeNumberIndex);
  std::vector<uint8_t> bytes = file_bytes(index);
  IndexHeader h = get_index_header(bytes.data());
  const size_t node = bytes.size() / (h.capacity + 1);
  // With no keys filed the record count is 0, so the file shrinks to its header node alone. The
  // check right after shows that such an index is still in order before the test builds on it.
  h.capacity = h.record_count;
  put_index_header(bytes.data(), h);
  bytes.resize(node * (h.capacity + 1));
  put_file_bytes(index, bytes);
  ASSERT_EQ(check(), "");
  // Taken before the refused add, as that add alters the files.
  const FileImages full = read_images(master_files());

  // The data file still has room for this employee, so the refusal can only come from the index.
  ASSERT_EQ(add_employees(1), kErrNoFreeNode);
  EXPECT_NE(shown_.find("File is full: VNPY0102.DAT"), std::string::npos) << shown_;
  // The refused add marked the index damaged; back to before it.
  write_images(full);

  // Names the file instead of giving its number, the other form the tool accepts. Here the index
  // is enlarged by itself, without its data file.
  const ToolRun run = enlarge("VNPY0102.DAT 3");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("VNPY0102.DAT: enlarged from 0 to 3 node places"), std::string::npos)
      << run.out;
  const std::vector<uint8_t> grown = file_bytes(index);
  const IndexHeader now = get_index_header(grown.data());
  EXPECT_EQ(now.capacity, 3);
  EXPECT_EQ(now.next_free, 1);
  // The header node and three new ones.
  ASSERT_EQ(grown.size(), node * 4);
  EXPECT_TRUE(all_free(grown, static_cast<int64_t>(node), grown.size()));
  // Compares the header node behind the header proper; the counts in front of it are checked
  // above.
  EXPECT_EQ(std::vector<uint8_t>(grown.begin() + kHeaderSize, grown.begin() + node),
            std::vector<uint8_t>(bytes.begin() + kHeaderSize, bytes.begin() + node))
      << "only the counts of the header change";
  EXPECT_EQ(check(), "");

  EXPECT_EQ(add_employees(1), 0) << shown_;
  // The first key takes one node, which is the one the add could not get before.
  EXPECT_EQ(get_index_header(file_bytes(index).data()).record_count, 1);
  EXPECT_EQ(check(), "");
}

TEST_F(FileEnlarge, RefusalsSayWhyAndChangeNothing) {
  const FileImages pristine = read_images(every_file());
  // Overwrites a single byte of a file in place; the offset must lie within the file.
  auto poke = [this](int file, int offset, uint8_t value) {
    std::vector<uint8_t> bytes = file_bytes(data_file(file));
    bytes[static_cast<size_t>(offset)] = value;
    put_file_bytes(data_file(file), bytes);
  };
  auto damage_name_index = [&] { poke(kFileEmployeeNameIndex, kIhDamaged, kIndexDamagedMark); };
  // `prepare` may be null when the pristine files will do. Status 2 goes with arguments that are
  // wrong in themselves, status 1 with a request that is well formed but cannot be met for this
  // catalogue or these files.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string arguments;
    int status;
    std::string says;
  } const cases[] = {
      {"no places", nullptr, "1 0", 2, "a whole number above 0, not \"0\""},
      {"places below zero", nullptr, "1 -3", 2, "a whole number above 0, not \"-3\""},
      {"places not whole", nullptr, "1 2.5", 2, "a whole number above 0, not \"2.5\""},
      {"places not a number", nullptr, "1 many", 2, "a whole number above 0"},
      {"places missing", nullptr, "1", 2, "usage: vndata"},
      {"a file number not in the catalogue", nullptr, "42 5", 1,
       "file 42 is not in the catalogue of company 01"},
      {"a file name not in the catalogue", nullptr, "VNPY0142.DAT 5", 1,
       "file 42 is not in the catalogue of company 01"},
      {"more places than record numbers reach", nullptr, "16 99999999999", 1,
       "VNPY0116.DAT cannot be given that many places"},
      {"an index marked damaged", damage_name_index, "3 5", 1, "VNPY0103.DAT is marked damaged"},
      {"a data file whose index is marked damaged", damage_name_index, "1 5", 1,
       "VNPY0103.DAT is marked damaged"},
      {"a header that counts more records than places",
       [&] { poke(kFilePayTypes, kHeaderRecordCount, 0x7f); }, "5 5", 1,
       "VNPY0105.DAT: its header cannot be right; mend it with vndata rebuild first"},
      {"a file shorter than its header says",
       [&] {
         // One byte less is enough: the size no longer agrees with the capacity in the header.
         std::vector<uint8_t> bytes = file_bytes(data_file(kFileEarningsHistory));
         bytes.resize(bytes.size() - 1);
         put_file_bytes(data_file(kFileEarningsHistory), bytes);
       },
       "17 5", 1, "VNPY0117.DAT: its header cannot be right"},
  };
  for (const Case& c : cases) {
    // Undoes the damage of the case before, so that each refusal has a single cause.
    write_images(pristine);
    if (c.prepare) c.prepare();
    // The files are compared with their state after `prepare`, not with the pristine one: a
    // refused enlarge must not mend the damage either.
    const FileImages prepared = read_images(every_file());
    const ToolRun run = enlarge(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.name << "\n" << run.out;
    EXPECT_EQ(differing_files(read_images(every_file()), prepared), "") << c.name;
  }
}

TEST_F(FileEnlarge, AFileThatAnotherStationHoldsOpenIsRefusedUntilItLetsGo) {
  const FileImages pristine = read_images(every_file());
  // `held` is the file the other station has open, which need not be the one to be enlarged: the
  // second case holds an index while its data file is asked for, and is refused too.
  struct Case {
    int held;
    std::string arguments;
    std::string says;
  } const cases[] = {
      {kFileEmployeeMaster, "1 5", "VNPY0101.DAT is in use at another station"},
      {kFileEmployeeNumberIndex, "1 5", "VNPY0102.DAT is in use at another station"},
      {kFileEmployeeNumberIndex, "2 5", "VNPY0102.DAT is in use at another station"},
  };
  for (const Case& c : cases) {
    write_images(pristine);
    // Two pipes keep the processes in step: the child reports on from_child that it has the file
    // open, and waits on to_child until it may end.
    int to_child[2], from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    // The child plays the other station. It leaves by _exit on every path, so that it never runs
    // the rest of the test or TearDown, which would remove the directory under the parent.
    const pid_t holder = ::fork();
    if (holder == 0) {
      int handle = -1;
      FileRequest requests[] = {{c.held, 0, 0, &handle}, {0, 0, 0, nullptr}};
      const char word = open_files("VNPY", "01", requests) == 0 ? 'O' : 'E';
      if (::write(from_child[1], &word, 1) != 1) ::_exit(1);
      char go;
      // Blocks with the file still open until the parent sends its byte.
      if (::read(to_child[0], &go, 1) != 1) ::_exit(1);
      ::_exit(0);
    }
    char word = 0;
    // Waits until the child has tried to open the file; without this the enlarge could run first
    // and find nothing held.
    ASSERT_EQ(::read(from_child[0], &word, 1), 1);
    ASSERT_EQ(word, 'O') << c.held;
    const ToolRun refused = enlarge(c.arguments);
    EXPECT_EQ(refused.status, 1) << c.arguments << "\n" << refused.out;
    EXPECT_NE(refused.out.find(c.says), std::string::npos) << c.arguments << "\n" << refused.out;
    EXPECT_EQ(differing_files(read_images(every_file()), pristine), "") << c.arguments;
    const char go = 'G';
    // Lets the child end, which gives up its hold. The parent waits for that end before it tries
    // again.
    ASSERT_EQ(::write(to_child[1], &go, 1), 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
    // The same arguments now go through, which shows that the open file was the only reason for
    // the refusal.
    const ToolRun run = enlarge(c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments << "\n" << run.out;
  }
}

// Runs the enlarge killed, or failing, at its first write, its second, ...
// until it gets through; after each the files must be as before or wholly
// enlarged and pass the check.
class FileEnlargeFaults : public FileEnlarge {
 protected:
  // File 1 brings its indexes along, so a fault can strike between writes to different files.
  static constexpr const char* kArguments = "1 40";

  // The images of the employee master's files after an enlarge without a
  // fault (the files are then put back as before).
  FileImages enlarged(const std::string& environment) {
    // The result serves as the reference for the faulty runs. Comparing with it works because an
    // enlarge from the same files gives the same bytes each time.
    const FileImages before = read_images(every_file());
    const ToolRun run = enlarge(kArguments, environment);
    EXPECT_EQ(run.status, 0) << run.out;
    const FileImages after = read_images(every_file());
    write_images(before);
    return after;
  }
};

TEST_F(FileEnlargeFaults, KilledAtEveryWriteLeavesTheFilesAsBeforeOrWhollyEnlarged) {
  // The reference is made anew for each setting, under the same setting as the killed runs.
  for (const char* sync : {"AFSYNC=1", "AFSYNC=0"}) {
    const FileImages before = read_images(every_file());
    const FileImages after = enlarged(sync);
    // If the two states were alike, the before-or-after test below would prove nothing.
    ASSERT_NE(differing_files(after, before), "");
    int writes = 0;
    // Each round moves the kill one write further. The first round that ends with status 0 had its
    // fault set beyond the last write; 200 only bounds the search.
    for (int n = 1; n < 200; ++n) {
      const ToolRun run =
          enlarge(kArguments, std::string(sync) + " VN_FAULT=write:" + std::to_string(n) + ":kill");
      const FileImages got = read_images(every_file());
      if (run.status == 0) {
        EXPECT_EQ(differing_files(got, after), "") << sync << " unkilled";
        // A first clean run at n = 13 means that 12 writes were each struck once.
        writes = n - 1;
        break;
      }
      // 137 is 128 + 9, the status of a process ended by SIGKILL; another status would mean that
      // the tool failed in some other way.
      ASSERT_EQ(run.status, 137) << sync << " write " << n << "\n" << run.out;
      // What the check finds once it has put back the killed unit.
      EXPECT_EQ(check(), "") << sync << " write " << n;
      // Read after the check, since it is the check that puts back a unit cut short. Straight
      // after the kill the files may be half changed.
      const FileImages recovered = read_images(every_file());
      // All the files together must match one state. One file enlarged and another not differs
      // from both and fails.
      EXPECT_TRUE(differing_files(recovered, before).empty() ||
                  differing_files(recovered, after).empty())
          << sync << " killed at write " << n << ": neither before nor after in "
          << differing_files(recovered, before);
      write_images(before);
    }
    // `writes` stays 0 if no round got through, so this catches that as well as an enlarge with
    // too few writes to test.
    EXPECT_GT(writes, 8) << sync << ": the enlarge never got through or wrote next to nothing";
  }
}

TEST_F(FileEnlargeFaults, AFailingWriteOrSyncLeavesTheFilesAsBefore) {
  // Unlike a kill, these faults leave the tool running, so it must put the files back itself, say
  // so and end with status 1.
  struct Case {
    const char* kind;
    const char* action;
    std::string says;
  } const cases[] = {
      {"write", "enospc", "no space left on the disk; nothing was changed"},
      {"write", "short", "nothing was changed"},
      {"sync", "eio", "nothing was changed"},
  };
  const FileImages before = read_images(every_file());
  const FileImages after = enlarged("");
  for (const Case& c : cases) {
    int failures = 0;
    for (int n = 1; n < 200; ++n) {
      const std::string fault = std::string(c.kind) + ":" + std::to_string(n) + ":" + c.action;
      const ToolRun run = enlarge(kArguments, "VN_FAULT=" + fault);
      if (run.status == 0) {
        EXPECT_EQ(differing_files(read_images(every_file()), after), "") << fault;
        write_images(before);
        break;
      }
      ++failures;
      EXPECT_EQ(run.status, 1) << fault << "\n" << run.out;
      EXPECT_NE(run.out.find(c.says), std::string::npos) << fault << "\n" << run.out;
      // Compared before any check has run, so that nothing but the failed enlarge can have
      // restored the files.
      EXPECT_EQ(differing_files(read_images(every_file()), before), "") << fault;
      // Runs the check directly instead of through check(), which gives back no output when all is
      // well; the text is needed to see whether anything had to be put back.
      const ToolRun checked = run_vndata("check '" + dir_.string() + "'");
      EXPECT_EQ(checked.status, 0) << fault << "\n" << checked.out;
      EXPECT_EQ(checked.out.find("put back"), std::string::npos)
          << fault << ": the enlarge left its journal hot\n"
          << checked.out;
    }
    // At least one round must have met the fault; otherwise the first run got through and the case
    // tested nothing.
    EXPECT_GT(failures, 0) << c.kind << " " << c.action;
  }
}

}  // namespace

// The update transactions VNPY19 driven through the terminal harness: the
// group file VNPY0802 runs in a pseudo-terminal on a company built for each
// test, and what it stored is read back through the record layer.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "platform/fault_injection.h"
#include "records/catalogue.h"
#include "services/big_endian.h"
#include "services/file_slot.h"
#include "tests/payroll/posting_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/station_runs.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Rows count from 0, as row_text takes them: row 0 holds the title, rows 3 and 4 the two dates,
// row 22 the prompt and row 23 the message line. Waiting on one row keeps the same words elsewhere
// on the screen from ending a wait too early.
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr int kFirstDateRow = 3;
constexpr int kLastDateRow = 4;
// The question "ARE YOU SURE" takes the same row, so a wait for this text after the answer lasts
// until the run is over.
constexpr char kMenu[] = "Select- Quit,Update,Clear:";

// The helpers drive a session from menu to menu, and the tests then look at the message line, the
// stored records and the change log. An ASSERT that fails in a helper leaves that helper alone,
// not the test that called it; a test that must not go on asks HasFatalFailure afterwards.
class UpdateTransactionsEndToEnd : public DemoPosting {
 protected:
  // The programs are needed in the test's own folder, since options() starts VNPY0802 from its
  // progs folder.
  bool with_programs() const override { return true; }

  // The console number goes to the program as TERMNO and comes back as the third column of its
  // change log rows. Callers may add to env before they open the session.
  PtyOptions options(int console = 1) const {
    PtyOptions o;
    o.argv = {dir_.string() + "/progs/VNPY0802", "VNPY1902.OVR"};
    o.env = {{"AUSER", dir_.string() + "/user/"},
             {"APROGS", dir_.string() + "/progs/"},
             {"AFILES", dir_.string() + "/files/"},
             {"TERMNO", std::to_string(console)}};
    o.working_dir = dir_.string();
    return o;
  }

  // For sessions that are expected to reach the menu. Once it has returned, the title row can be
  // read without another wait.
  static void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  // Menu choice |letter| with the default dates, answered |sure|.
  static void run_with_defaults(PtySession& s, const char* choice, const char* sure) {
    // Fits Clear only where no authorization is asked: with an access code set, that prompt comes
    // before the dates, so those tests type the code themselves and go on with take_default_dates.
    s.send(std::string(choice) + "\r");
    take_default_dates(s, sure);
  }

  // The date range shown with its defaults, taken as they are and the
  // question answered |sure|; back at the menu.
  static void take_default_dates(PtySession& s, const char* sure) {
    up_to_the_question(s);
    s.send(std::string(sure) + "\r");
    // The menu comes back after N as well as after a run, so this does not tell how the run ended;
    // callers look at the message line or the files for that.
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  // The date range taken with its defaults, up to "ARE YOU SURE".
  static void up_to_the_question(PtySession& s) {
    // The last date is the one waited for; with it on the screen the first date is read at once.
    ASSERT_TRUE(s.wait_for_row_text(kLastDateRow, "12.31.99")) << s.screen_dump();
    EXPECT_NE(s.row_text(kFirstDateRow).find("00/00/00"), std::string::npos) << s.screen_dump();
    // One return for each date keeps both defaults, 00/00/00 to 12.31.99.
    s.send("\r\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  }

  // An update that stops with the earnings history full: its window, which
  // shows |text| among its lines, answered; one header keeps status 1.
  void run_into_a_full_earnings_history(const char* text) {
    // No free place is left in the earnings history, so the update meets the full file while it is
    // posting.
    leave_history_room(false, 0);
    PtySession s(options());
    start(s);
    // All answers are typed ahead: U for the menu, a return for each date, Y for the question.
    // run_with_defaults would not do here, because it waits for the menu while the message window
    // is still open.
    s.send("U\r\r\rY\r");
    EXPECT_TRUE(s.wait_for_text("Message Number:190/286")) << s.screen_dump();
    EXPECT_TRUE(s.wait_for_text(text)) << s.screen_dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    s.hangup();
    s.wait_for_exit();
    // The run stopped inside a header: its totals are posted but its history is not complete. The
    // next run has to finish this header rather than begin it again.
    ASSERT_EQ(headers_at(kHeaderTotalsPosted), 1);
  }

  // The next update over the default range posts all that is left.
  void run_again_and_post_everything() {
    // A new process knows nothing of the stopped run, so it must find from the files alone where
    // to go on.
    PtySession s(options());
    start(s);
    run_with_defaults(s, "U", "Y");
    s.hangup();
    s.wait_for_exit();
    EXPECT_EQ(headers_at(kHeaderTotalsPosted), 0);
    EXPECT_EQ(headers_at(kHeaderNew), 0);
    // check(true) is called where no pending header is left; while some still wait, the tests call
    // check() without it.
    EXPECT_EQ(check(true), "");
  }

  // Counts the transaction headers with this posting status, whatever their date. With an empty
  // file the loop does not run and the count is 0.
  int headers_at(int status) {
    int count = 0;
    // Record 0 describes the file itself. Its highest record number bounds the walk, since the
    // record count would be too low where deleted records have left gaps.
    const int32_t highest = whole(kFileTransactionHeaders, 0, kFieldHighestRecord);
    for (int32_t h = 1; h <= highest; ++h) {
      // Places not in use are passed over, so what a deleted header left behind is not counted.
      if (in_use(kFileTransactionHeaders, h) &&
          whole(kFileTransactionHeaders, h, kFieldPostingStatus) == status) {
        ++count;
      }
    }
    return count;
  }

  // The company's access code of the special function Clear.
  void set_clear_code(int code) {
    // Opened for reading and writing together, which keeps the rest of the file; opened for
    // writing alone it would be emptied. A missing file is not created but fails the ASSERT below.
    const fs::path path = dir_ / "user/VNPY01DS.DAT";
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << path;
    constexpr int kRecordSize = 216;
    constexpr int kAccessRecord = 2;
    constexpr int kClearEntry = 100;
    // An entry is two bytes, high byte first: 1234 is stored as 04 D2. A code above 65535 would
    // lose its upper bits in the cast.
    uint8_t bytes[2];
    put_be16(bytes, static_cast<uint16_t>(code));
    // Records count from 0 and entries are two bytes wide, so the code lies at 2 * 216 + 2 * 100 =
    // byte 632.
    f.seekp(kAccessRecord * kRecordSize + 2 * kClearEntry);
    f.write(reinterpret_cast<const char*>(bytes), 2);
  }
};

// The rows of vndata log --tsv, split at the tabs.
std::vector<std::vector<std::string>> log_rows(const fs::path& dir) {
  // The quotes keep a folder name with spaces together as one argument.
  const ToolRun log = run_vndata("log '" + dir.string() + "' --tsv");
  EXPECT_EQ(log.status, 0) << log.out;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(log.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cols;
    std::istringstream fields(line);
    for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
    // getline gives no field after a closing tab: "a\tb\t" yields a and b, and the empty third
    // column is added here. Without it a row whose last column is empty would come out one column
    // short. The test for an empty line comes first because back() needs a character.
    if (!line.empty() && line.back() == '\t') cols.emplace_back();
    rows.push_back(cols);
  }
  return rows;
}

// The headers the change log counts as posted, over every update run.
int logged_headers(const fs::path& dir) {
  int headers = 0;
  for (const auto& cols : log_rows(dir)) {
    // Column 4 is the kind of run and column 7 its headers. Clear runs are left out, as they count
    // the same headers once more when they delete them.
    if (cols.size() >= 9 && cols[4] == "update") headers += std::stoi(cols[7]);
  }
  return headers;
}

TEST_F(UpdateTransactionsEndToEnd, AnUpdateOverTheDefaultRangePostsEveryPendingHeader) {
  const int pending = headers_at(kHeaderNew);
  // Without pending headers the rest would hold with nothing posted.
  ASSERT_GT(pending, 30);
  PtySession s(options());
  start(s);
  EXPECT_NE(s.row_text(0).find("Ver.VNPY19:02.03"), std::string::npos) << s.screen_dump();
  EXPECT_NE(s.row_text(0).find("Update Transactions"), std::string::npos) << s.screen_dump();
  EXPECT_NE(s.row_text(kFirstDateRow).find("First Transaction Date:"), std::string::npos)
      << s.screen_dump();
  run_with_defaults(s, "U", "Y");
  // output() is searched instead of the screen, because the menu is back by now and the progress
  // display may be gone.
  EXPECT_NE(s.output().find("Transaction in hand"), std::string::npos)
      << "the progress display was shown";
  EXPECT_EQ(s.row_text(kLastDateRow).find("12.31.99"), std::string::npos)
      << "the dates are blanked afterwards\n"
      << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/289R-Update done")) << s.screen_dump();
  // Taken after the first run, so that the comparison below shows whether the second one wrote
  // anything at all.
  const auto posted = file_bytes();
  // A second run over the same dates finds nothing left and says so.
  run_with_defaults(s, "U", "Y");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/290R-Nothing to post")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_TRUE(file_bytes() == posted);
  EXPECT_EQ(headers_at(kHeaderPosted), pending);
  EXPECT_EQ(check(), "");
  EXPECT_EQ(check(true), "");
}

// A flipped bit in a cost center's link to its earnings history (the link
// then names a record far beyond the file): the update stops with the
// damage named and writes nothing, vndata check names the mark and its
// mend, and once vndata rebuild has linked the chains again the update
// posts every header.
TEST_F(UpdateTransactionsEndToEnd, AFlippedLinkStopsTheUpdateBeforeItWritesAndRebuildMendsIt) {
  // A link of 0 means that there is no history and stays as it is. In the others one high bit is
  // set: record 5 becomes 33554437.
  for (int32_t o : records_of(kFileCostCenterJob)) {
    const int32_t last = whole(kFileCostCenterJob, o, kFieldEarningsHistoryLast);
    if (last != 0)
      change(kFileCostCenterJob, o, {Set(kFieldEarningsHistoryLast, last | 0x02000000)});
  }
  // Read after the links were changed, so that a difference later on comes from the update and not
  // from the test.
  const auto before = file_bytes();
  const int pending = headers_at(kHeaderNew);
  {
    PtySession s(options());
    start(s);
    // Typed ahead without waiting for the menu, since a message window is expected in its place.
    s.send("U\r\r\rY\r");
    EXPECT_TRUE(s.wait_for_text("A chain of records is damaged: VNPY0117.DAT")) << s.screen_dump();
    EXPECT_TRUE(s.wait_for_text("rebuilt: run vndata rebuild DIR FILE")) << s.screen_dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    EXPECT_EQ(s.output().find("Update done"), std::string::npos) << s.screen_dump();
    s.hangup();
    s.wait_for_exit();
  }
  const auto after = file_bytes();
  // The mark is a file of its own and data_files() now lists it too, so the two lists cannot be
  // compared as they are.
  ASSERT_EQ(after.size(), before.size() + 1) << "the mark beside the files";
  std::vector<std::vector<uint8_t>> data_only;
  for (const fs::path& p : data_files()) {
    // Keeping the .DAT files drops the mark and leaves the others in their order. The comparison
    // relies on there having been nothing but .DAT files before the run.
    if (p.extension() == ".DAT") {
      std::ifstream in(p, std::ios::binary);
      data_only.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  EXPECT_TRUE(data_only == before) << "written before the damage was met";
  EXPECT_EQ(headers_at(kHeaderNew), pending);

  const ToolRun checked = run_vndata("check '" + dir_.string() + "'");
  EXPECT_NE(checked.status, 0);
  EXPECT_NE(checked.out.find("VNPY0117.DAT: marked damaged"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("to mend: vndata rebuild " + dir_.string() + " VNPY0117.DAT"),
            std::string::npos)
      << checked.out;
  const ToolRun rebuilt = run_vndata("rebuild '" + dir_.string() + "' VNPY0117.DAT");
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.out;
  // The chains are whole again but the headers are still pending, hence check() without true.
  EXPECT_EQ(check(), "");
  PtySession s(options());
  start(s);
  run_with_defaults(s, "U", "Y");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/289R-Update done")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_EQ(headers_at(kHeaderPosted), pending);
  EXPECT_EQ(check(true), "");
}

// Two ways out are tried in one session: N at the question, and the Up key at the first date,
// which leads back to the menu.
TEST_F(UpdateTransactionsEndToEnd, AnsweringNoOrBackingOutPostsNothing) {
  const auto before = file_bytes();
  PtySession s(options());
  start(s);
  run_with_defaults(s, "U", "N");
  s.send("U\r");
  ASSERT_TRUE(s.wait_for_row_text(kLastDateRow, "12.31.99")) << s.screen_dump();
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_TRUE(file_bytes() == before);
}

TEST_F(UpdateTransactionsEndToEnd, AFirstDateAfterTheLastIsRefusedAndNothingPosted) {
  const auto before = file_bytes();
  PtySession s(options());
  start(s);
  s.send("U\r");
  ASSERT_TRUE(s.wait_for_row_text(kLastDateRow, "12.31.99")) << s.screen_dump();
  // The dates are one day apart, the smallest range that is the wrong way round.
  s.send("12.19.26\r12.18.26\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/287")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "The first date is after the last date"))
      << s.screen_dump();
  // Asked again; backing out leaves the program at its menu.
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  // The whole output is searched: the question must not have appeared even for a moment.
  EXPECT_EQ(s.output().find("ARE YOU SURE"), std::string::npos);
  s.hangup();
  s.wait_for_exit();
  EXPECT_TRUE(file_bytes() == before);
}

TEST_F(UpdateTransactionsEndToEnd, AFullHistoryFileIsNamedAndTheNextRunGoesOn) {
  const int pending = headers_at(kHeaderNew);
  run_into_a_full_earnings_history("Earnings history file is full: VNPY0117.DAT");
  // Stopped in the middle of a header, the files must still agree with each other.
  EXPECT_EQ(check(), "");
  // Gives back as many places as the filler's chain holds, which lets the next run store its
  // history.
  free_history_room(
      false, static_cast<int32_t>(history_chain(kFileEmployeeMaster, filler_, false).size()));
  run_again_and_post_everything();
  // The log tells how the first run ended; the two together posted each
  // header once.
  const auto rows = log_rows(dir_);
  ASSERT_EQ(rows.size(), 2u);
  // Message 286 is the second number of the window's "190/286".
  EXPECT_EQ(rows[0][9], "ended by message 286");
  EXPECT_EQ(rows[1][9], "done");
  // The header that was half posted must count in one of the two runs, not in both; otherwise the
  // sum would exceed the number that was pending.
  EXPECT_EQ(logged_headers(dir_), pending);
}

TEST_F(UpdateTransactionsEndToEnd, TheFullHistoryFileIsEnlargedAsItsMessageSaysAndTakesTheNextRun) {
  run_into_a_full_earnings_history("enlarge DIR FILE PLACES, where DIR is the installation");
  // A failed ASSERT in the helper does not end this test, and enlarging makes sense only after the
  // file was really found full.
  if (HasFatalFailure()) return;

  // As many new places as the filler took, which the demo's run needed.
  const size_t filled = history_chain(kFileEmployeeMaster, filler_, false).size();
  // Unlike the test before, the filler stays in the file and the room comes from the new places.
  const ToolRun enlarged =
      run_vndata("enlarge '" + dir_.string() + "' VNPY0117.DAT " + std::to_string(filled));
  ASSERT_EQ(enlarged.status, 0) << enlarged.out;
  run_again_and_post_everything();
}

TEST_F(UpdateTransactionsEndToEnd, ClearAsksForTheRightAndDeletesPostedTransactions) {
  // Posts without the terminal, so that there is something for Clear to delete.
  ASSERT_EQ(post().status, 0);
  set_clear_code(1234);
  const auto before = file_bytes();
  PtySession s(options());
  start(s);
  s.send("C\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Enter Company 01's Authorization For Clear:"))
      << s.screen_dump();
  // A wrong code brings message 22 and the menu, without asking for dates.
  s.send("999\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/22")) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  EXPECT_TRUE(file_bytes() == before) << "refused: nothing deleted";

  s.send("C\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Authorization For Clear:")) << s.screen_dump();
  s.send("1234\r");
  ASSERT_TRUE(s.wait_for_row_text(kLastDateRow, "12.31.99")) << s.screen_dump();
  s.send("\r\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("Clear deletes the posted")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  // The warning must be gone from its row once the menu is back.
  EXPECT_EQ(s.row_text(14).find("Clear deletes"), std::string::npos) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/291R-Clear done")) << s.screen_dump();

  // The authorization is asked for again in the same session; having given it once is not enough.
  s.send("C\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Authorization For Clear:")) << s.screen_dump();
  s.send("1234\r");
  take_default_dates(s, "Y");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/292R-Nothing to clear")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  // Record 0 holds the count of records in use. The lines must have gone together with their
  // headers.
  EXPECT_EQ(whole(kFileTransactionHeaders, 0, kFieldRecordCount), 0);
  EXPECT_EQ(whole(kFileTransactionLines, 0, kFieldRecordCount), 0);
  EXPECT_EQ(check(true), "");
}

// With the progress shown at once, the message line tells how far a run
// has come and that S stops it: an S typed ahead stops the update at its
// first look (the sixteenth transaction), after the unit in hand, and the
// clear the same; each says what it did, and the next run goes on.
TEST_F(UpdateTransactionsEndToEnd, SStopsAnUpdateAndAClearAfterTheUnitInHand) {
  const int pending = headers_at(kHeaderNew);
  // With 16 or fewer the run could end at its first look, and nothing would be left for the next
  // run.
  ASSERT_GT(pending, 16);
  set_clear_code(1234);
  PtyOptions o = options(7);
  o.env.push_back({"VN_PROGRESS_AFTER", "0"});
  PtySession s(o);
  start(s);
  s.send("U\r");
  up_to_the_question(s);
  // Typed ahead: the S is there before the run looks at the keyboard.
  s.send("Y\rS");
  // The look comes with the sixteenth transaction read and not yet posted, so 15 are done; the
  // progress line checked below says 16 for the same moment.
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/293R-Update stopped - 15 transactions"))
      << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  EXPECT_NE(s.output().find("Posting - 16 transactions read; S stops"), std::string::npos);
  run_with_defaults(s, "U", "Y");
  // With 40 pending, for example, this run posts the remaining 25.
  EXPECT_TRUE(s.wait_for_row_text(
      kMessageRow, "/289R-Update done - " + std::to_string(pending - 15) + " transactions"))
      << s.screen_dump();
  s.send("C\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Authorization For Clear:")) << s.screen_dump();
  s.send("1234\r");
  up_to_the_question(s);
  s.send("Y\rS");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/294R-Clear stopped - 15 transactions"))
      << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  // The stopped clear deleted 15 of the posted headers and left the rest in place.
  EXPECT_EQ(whole(kFileTransactionHeaders, 0, kFieldRecordCount), pending - 15);
  const auto rows = log_rows(dir_);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][9], "ended by message 293");
  EXPECT_EQ(rows[0][7], "15");
  EXPECT_EQ(std::stoi(rows[1][7]), pending - 15);
  EXPECT_EQ(rows[2][9], "ended by message 294");
  EXPECT_EQ(rows[2][7], "15");
  EXPECT_EQ(check(true), "");
}

TEST_F(UpdateTransactionsEndToEnd, AnUpdateAndAClearEachLeaveOneEntryWithTheirCounts) {
  const int headers = headers_at(kHeaderNew);
  // Read before the runs, as the clear brings this count down to 0.
  const int32_t lines = whole(kFileTransactionLines, 0, kFieldRecordCount);
  // Because all headers are pending, the update and the clear handle the same ones, and one pair
  // of figures serves for both.
  ASSERT_EQ(whole(kFileTransactionHeaders, 0, kFieldRecordCount), headers) << "all are pending";
  // One entry for a run of several units shows that the log adds the units up instead of giving
  // each its own row.
  ASSERT_GT(headers, kHeadersPerUnit) << "the run spans more than one unit";
  set_clear_code(1234);
  PtySession s(options(6));
  start(s);
  run_with_defaults(s, "U", "Y");
  // Each run ends saying what it did, in the figures of its log entry.
  const std::string counts =
      std::to_string(headers) + " transactions, " + std::to_string(lines) + " lines";
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/289R-Update done - " + counts + " posted"))
      << s.screen_dump();
  s.send("C\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Authorization For Clear:")) << s.screen_dump();
  s.send("1234\r");
  take_default_dates(s, "Y");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/291R-Clear done - " + counts + " deleted"))
      << s.screen_dump();
  // Runs that find nothing to do change nothing, the log included.
  run_with_defaults(s, "U", "Y");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/290R-Nothing to post")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  const auto rows = log_rows(dir_);
  // Three runs but two rows: the last update found nothing to post.
  ASSERT_EQ(rows.size(), 2u);
  // The first two columns are copied from the row itself and so are not checked. The empty
  // eleventh is the one log_rows adds after the closing tab.
  const std::vector<std::string> update = {rows[0][0],
                                           rows[0][1],
                                           "6",
                                           "VNPY19",
                                           "update",
                                           "00/00/00",
                                           "12.31.99",
                                           std::to_string(headers),
                                           std::to_string(lines),
                                           "done",
                                           ""};
  EXPECT_EQ(rows[0], update);
  const std::vector<std::string> clear = {rows[1][0],
                                          rows[1][1],
                                          "6",
                                          "VNPY19",
                                          "clear",
                                          "00/00/00",
                                          "12.31.99",
                                          std::to_string(headers),
                                          std::to_string(lines),
                                          "done",
                                          ""};
  EXPECT_EQ(rows[1], clear);
  EXPECT_EQ(whole(kFileTransactionHeaders, 0, kFieldRecordCount), 0);
  EXPECT_EQ(check(true), "");
}

TEST_F(UpdateTransactionsEndToEnd, FilesHeldByAnotherConsoleAreToldNotWaitedFor) {
  // Another console has the transaction headers open.
  int handle = -1;
  // The list ends with an entry of zeros and a null handle. The test process itself plays the
  // other console.
  FileRequest requests[] = {{kFileTransactionHeaders, 0, 0, &handle}, {0, 0, 0, nullptr}};
  ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
  PtySession s(options());
  // start() cannot be used: the message about the file comes where the menu would be.
  ASSERT_TRUE(s.started()) << s.start_error();
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/7")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "File in use")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kPromptRow, "Please Enter RTN To Continue:")) << s.screen_dump();
  s.send("\r");
  EXPECT_TRUE(s.wait_for_text("VNPY19")) << "the launcher's list\n" << s.screen_dump();
  // Held until the session's checks are over; closed sooner, the program might find the file free.
  close_files(requests);
  s.hangup();
  s.wait_for_exit();
}

TEST_F(UpdateTransactionsEndToEnd, HelpOnTheDatesAndTheMenu) {
  PtySession s(options());
  start(s);
  s.send_key(PtyKey::kF1);
  EXPECT_TRUE(s.wait_for_text("Update posts the pay transactions")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  s.send("U\r");
  ASSERT_TRUE(s.wait_for_row_text(kLastDateRow, "12.31.99")) << s.screen_dump();
  // Takes the first date, so that F1 is pressed at the last one and brings the help for that
  // field.
  s.send("\r");
  s.send_key(PtyKey::kF1);
  EXPECT_TRUE(s.wait_for_text("the last day of the calendar")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
}

TEST_F(UpdateTransactionsEndToEnd, AnUpdateKilledOnTheWayIsEndedExactlyByTheNextOne) {
  std::vector<fs::path> files = data_files();
  // Read while the list still has the change log in it, so that restoring it resets the log as
  // well.
  const FileImages pristine = read_images(files);
  const int pending = headers_at(kHeaderNew);
  // The count must cover the posting alone, without the writes that built the company.
  fault_reset_counts();
  ASSERT_EQ(post().status, 0) << shown();
  const long writes = fault_count(FaultKind::kWrite);
  // The change log holds the killed run's units and the next run's: it is
  // compared by what it counts.
  std::erase_if(files, [](const fs::path& p) {
    return p.filename() == "VNPY0118.DAT" || p.filename() == "VNPY0118.ANC";
  });
  // The result of a run nobody interrupted, without the log, as the measure for each killed and
  // continued run.
  const FileImages posted = read_images(files);
  // Early, halfway and just before the end: with 700 writes these are 100, 350 and 697. The count
  // comes from post() and not from the terminal program, hence "about" in the trace.
  for (long n : {writes / 7, writes / 2, writes - 3}) {
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of about " + std::to_string(writes));
    // Each round starts again from the company with nothing posted.
    write_images(pristine);
    PtyOptions o = options();
    o.env.push_back({"VN_FAULT", "write:" + std::to_string(n) + ":kill"});
    PtySession killed(o);
    start(killed);
    // Typed ahead in one go, as the menu does not come back in this session.
    killed.send("U\r\r\rY\r");
    // A process ended by a signal is given as 128 plus its number, here 128 + 9 = 137. Any other
    // value means the kill was never reached.
    EXPECT_EQ(killed.wait_for_exit(), 128 + SIGKILL) << killed.screen_dump();
    // Started without the fault, so this run can go to its end.
    PtySession again(options());
    start(again);
    run_with_defaults(again, "U", "Y");
    again.hangup();
    again.wait_for_exit();
    // However far the killed run came, the files must match those of the uninterrupted posting
    // byte for byte.
    EXPECT_EQ(differing_files(read_images(files), posted), "");
    EXPECT_EQ(logged_headers(dir_), pending) << "every header is in the log once";
    EXPECT_EQ(check(true), "");
  }
}

}  // namespace

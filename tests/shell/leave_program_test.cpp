/*
 * Checks how a request for another program is turned into a program file name and how the current
 * program is left. go_to_program and set_next_program put the name into the global next_program
 * and then throw ReturnToDispatcher, which the tests catch. The fixture runs as product VNPY with
 * APROGS below the test directory. Tests that need a current company first write the files that
 * lead from the product to the directory of a program.
 */
#include "shell/leave_program.h"

#include <array>
#include <cstring>
#include <string>

#include "records/application_table.h"
#include "records/company.h"
#include "records/data_file_header.h"
#include "records/path_table.h"
#include "services/run_context.h"
#include "shell/locate_program.h"
#include "tests/services/service_fixture.h"

namespace {

// Builds a data file with one record: a header padded with zeros to the record size N, then the
// record. N must therefore be large enough for the encoded header. With highest = 1 the header
// fields are 2, 1, 1, 1.
template <size_t N>
std::string with_header(int32_t highest, const std::array<uint8_t, N>& first) {
  std::string out(N, '\0');
  encode_header(DataFileHeader{highest + 1, highest, highest, highest},
                reinterpret_cast<uint8_t*>(out.data()));
  out.append(reinterpret_cast<const char*>(first.data()), N);
  return out;
}

class LeaveProgramTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    std::strcpy(run_context.prefix, "VNPY");
    run_context.program_number = 0;
    // Emptied so that a name chosen by an earlier test cannot pass for a result.
    next_program[0] = '\0';
    setenv("APROGS", (dir_.string() + "/progs/").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("APROGS");
    run_context.prefix[0] = '\0';
    ServiceTest::TearDown();
  }

  // go_to_program, which never returns: the program file name it chose.
  std::string chain(const char* request) {
    message_pending = false;
    try {
      go_to_program(request);
    } catch (const ReturnToDispatcher& r) {
      EXPECT_EQ(r.code, 0);
      // The global is copied into a string here, so the next request may overwrite it.
      return next_program;
    }
    ADD_FAILURE() << request << " returned";
    return "";
  }

  // Company 01 is current for VNPY; `locations[n]` is program n's path
  // index; path 1 is /pay/, path 2 is not in the path table.
  void install_company(const std::array<uint8_t, 100>& locations) {
    // The files form a chain: the application table gives VNPY the company 01, product and company
    // name the data set VNPY01DS.DAT, its location entry for the program gives a path index, and
    // the path table turns the index into a directory.
    write_text_file(path(kApplicationTableName),
                    with_header(1, make_application_record("VNPY", "01")));
    std::string data_set;
    auto header = make_company_header("01", "Test Company", "Payroll");
    data_set.append(reinterpret_cast<const char*>(header.data()), header.size());
    auto programs = make_program_locations(locations);
    data_set.append(reinterpret_cast<const char*>(programs.data()), programs.size());
    write_text_file(path("VNPY01DS.DAT"), data_set);
    write_text_file(path(kPathTableName), with_header(1, make_path_record("/pay/")));
  }
};

TEST_F(LeaveProgramTest, RequestsWithoutACompany) {
  struct Case {
    const char* request;
    const char* next;
  };
  // P and digits mean a program of the current product: P05 gives VNPY, 05 and the ending 02.OVR.
  // Four letters before the digits name another product. Numbers outside 0 to 99, such as -1 and
  // 123, and an empty request give the product menu, program 00.
  const Case cases[] = {
      {"P05", "VNPY0502.OVR"},     {"p05", "VNPY0502.OVR"},     {"P00", "VNPY0002.OVR"},
      {"PVNPY12", "VNPY1202.OVR"}, {"pvnpy12", "VNPY1202.OVR"}, {"PUTIL02", "UTIL0202.OVR"},
      {"MAINMENU", "VNTRA.OVR"},   {"mainMenu", "VNTRA.OVR"},   {"P-1", "VNPY0002.OVR"},
      {"P123", "VNPY0002.OVR"},    {"", "VNPY0002.OVR"},        {"PNTRA05", "NTRA0502.OVR"},
  };
  for (const Case& c : cases) EXPECT_EQ(chain(c.request), c.next) << c.request;
}

TEST_F(LeaveProgramTest, RequestsWithoutAProductGoToTheMainMenu) {
  // Without a current product P05 cannot be completed, while PVNPY05 brings its product along.
  run_context.prefix[0] = '\0';
  EXPECT_EQ(chain("P05"), "VNTRA.OVR");
  EXPECT_EQ(chain("PVNPY05"), "VNPY0502.OVR");
}

TEST_F(LeaveProgramTest, TheCompanyDataSetTellsWhereAProgramLives) {
  std::array<uint8_t, 100> locations{};
  locations[0] = 1;  // the menu in /pay/
  locations[5] = 1;  // /pay/
  locations[6] = 2;  // no such path: APROGS
  locations[7] = 0;  // not available: the product menu
  install_company(locations);
  struct Case {
    const char* request;
    std::string next;
  };
  // P07 has location 0, so the menu is taken, and the menu's own location 1 puts /pay/ before it.
  // UTIL has no record in the application table and gets no directory.
  const Case cases[] = {{"P05", "/pay/VNPY0502.OVR"},
                        {"P06", path("progs/VNPY0602.OVR")},
                        {"P07", "/pay/VNPY0002.OVR"},
                        {"P00", "/pay/VNPY0002.OVR"},
                        {"PUTIL05", "UTIL0502.OVR"}};
  for (const Case& c : cases) EXPECT_EQ(chain(c.request), c.next) << c.request;
}

TEST_F(LeaveProgramTest, AProductWithoutItsMenuGoesToTheMainMenu) {
  std::array<uint8_t, 100> locations{};
  // Entry 0 stays 0, so the product menu is not available either: P07 falls back to the menu and
  // from there to VNTRA.OVR.
  locations[5] = 1;
  install_company(locations);
  EXPECT_EQ(chain("P05"), "/pay/VNPY0502.OVR");
  EXPECT_EQ(chain("P07"), "VNTRA.OVR");
  EXPECT_EQ(chain("P00"), "VNTRA.OVR");
}

TEST_F(LeaveProgramTest, AMissingDataSetIsReportedAndTakesTheModuleMenu) {
  std::array<uint8_t, 100> locations{};
  install_company(locations);
  std::filesystem::remove(path("VNPY01DS.DAT"));
  // The Enter keys are queued beforehand for a report that may wait for a key. Taking the output
  // once discards what was written earlier.
  console_->terminal.push("\r\r\r\r");
  console_->take_output();
  EXPECT_EQ(chain("P05"), "VNPY0002.OVR");
  EXPECT_NE(console_->take_output().find(":65/1-"), std::string::npos);
}

TEST_F(LeaveProgramTest, LocateProgramAnswersOneForAProgramNotAvailable) {
  std::array<uint8_t, 100> locations{};
  locations[12] = 1;
  install_company(locations);
  // The text put in first shows that the call really wrote the directory.
  char dir[kDirSize] = "unchanged";
  EXPECT_EQ(locate_program("VNPY", 12, dir), 0);
  EXPECT_STREQ(dir, "/pay/");
  EXPECT_EQ(locate_program("VNPY", 13, dir), 1);
}

TEST_F(LeaveProgramTest, LeavingClosesEveryFileAndResetsTheArena) {
  int handle = open_with("OPEN.DAT", "x");
  // The address is kept because an arena that starts afresh must hand out the same one for the
  // same first request.
  uint8_t* first = arena_alloc(100);
  arena_alloc(100);
  EXPECT_THROW(set_next_program("", "VNPY", 19), ReturnToDispatcher);
  EXPECT_STREQ(next_program, "VNPY1902.OVR");
  EXPECT_FALSE(dos_handle_open(handle));
  // Handle 1 is standard output, which stays open when the program's files are closed.
  EXPECT_TRUE(dos_handle_open(1));
  EXPECT_EQ(arena_alloc(100), first);
}

TEST_F(LeaveProgramTest, NumbersAboveNinetyNineTakeTheMenu) {
  struct Case {
    int number;
    const char* next;
  };
  // The file name has two digits for the number, so 99 is the last that fits and 100 already gives
  // the menu.
  const Case cases[] = {
      {99, "VNPY9902.OVR"}, {100, "VNPY0002.OVR"}, {123, "VNPY0002.OVR"}, {-1, "VNPY0002.OVR"}};
  for (const Case& c : cases) {
    EXPECT_THROW(set_next_program("", "VNPY", c.number), ReturnToDispatcher) << c.number;
    EXPECT_STREQ(next_program, c.next) << c.number;
  }
}

TEST_F(LeaveProgramTest, ALongDirectoryCannotOverrunTheProgramName) {
  std::string dir(200, 'd');
  EXPECT_THROW(set_next_program(dir.c_str(), "VNPY", 19), ReturnToDispatcher);
  // The name is cut so that it fills the buffer up to its terminating null.
  EXPECT_EQ(std::strlen(next_program), static_cast<size_t>(kNextProgramSize - 1));
}

}  // namespace

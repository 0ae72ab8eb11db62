/*
 * Checks that an installation is compiled the same way each time, and that a refused one leaves
 * nothing behind. compile_installation gives an image in memory, a map from relative name to
 * bytes, which serves to compare builds and capacities. build_installation and build_or_fail put
 * the files into a scratch folder, where the layout, the links and env.sh are examined. The
 * BadSource tests break a copy of the sources and expect an error text and no target folder. Tests
 * that write to disk remove their folders at the end.
 */
#include "tools/install_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "records/data_file_header.h"
#include "services/big_endian.h"
#include "tests/tools/install_fixture.h"
#include "tools/catalogue_compiler.h"

namespace {

TEST(InstallBuilder, SameSourcesGiveTheSameBytes) {
  const std::string root = "/tmp/vn_same";
  InstallImage first, second, other_seed;
  std::string error;
  ASSERT_TRUE(compile_installation(install_options(root), root, first, error)) << error;
  ASSERT_TRUE(compile_installation(install_options(root), root, second, error)) << error;
  // Equal counts, together with the lookup of each name below, prove that both builds hold the
  // same set of files.
  ASSERT_EQ(first.files.size(), second.files.size());
  for (const auto& [name, bytes] : first.files) {
    ASSERT_TRUE(second.files.count(name)) << name;
    EXPECT_TRUE(bytes == second.files.at(name)) << name << " differs between two builds";
  }
  // The same options with seed 2. The employee master has to follow the seed, while the message
  // file must not.
  ASSERT_TRUE(
      compile_installation(install_options(root, kDemoEmployees, 2), root, other_seed, error))
      << error;
  EXPECT_FALSE(first.files.at("data/VNPY0101.DAT") == other_seed.files.at("data/VNPY0101.DAT"))
      << "the seed does not change the demo company";
  EXPECT_TRUE(first.files.at("files/UTMESSAG.DAT") == other_seed.files.at("files/UTMESSAG.DAT"));
}

// Employee numbers are six characters; past 999999 a letter leads, so
// numbers still ascend with the employees and the number index stays
// in the order the employees were made.
TEST(DemoCompany, EmployeeNumbersAscendPastSixDigits) {
  struct Case {
    int n;
    const char* number;
  };
  // One letter covers 100000 employees: 1000000 to 1099999 become A00000 to A99999, and 1100000
  // starts B.
  const Case cases[] = {{1, "000001"},       {999999, "999999"},  {1000000, "A00000"},
                        {1099999, "A99999"}, {1100000, "B00000"}, {kMaxDemoEmployees, "K00000"}};
  for (const Case& c : cases) EXPECT_EQ(demo_employee_number(c.n), c.number) << c.n;
  // The pairs include the changes of form, such as 999999 to A00000. Digits come before capital
  // letters in ASCII, so plain string order still ascends there.
  for (int n : {999998, 999999, 1000000, 1099999, 1999999}) {
    EXPECT_LT(demo_employee_number(n), demo_employee_number(n + 1)) << n;
  }
}

TEST(InstallBuilder, WritesEveryFolderAndTheEnvironmentScript) {
  fs::path dir = scratch_dir("layout");
  build_or_fail(install_options(dir));
  for (const char* f :
       {"user/UTPATHTB.DAT", "user/UTAPPLTB.DAT", "user/UTCONFIG.DAT", "user/PRINTERS.CFG",
        "user/VNPY01FR.DAT", "user/VNPY01DS.DAT", "files/UTMESSAG.DAT", "files/UTILHELP.DAT",
        "files/VNPYHELP.DAT", "files/VNPYSCFM.DAT", "files/VNPY00PL.DAT", "data/VNPY0101.DAT",
        "data/VNPY0117.DAT", "env.sh"}) {
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  }
  EXPECT_TRUE(fs::is_directory(dir / "progs"));
  EXPECT_TRUE(fs::is_directory(dir / "print"));
  const std::string env = file_text(dir / "env.sh");
  // The quotes and the closing slash are part of the text searched for, so a path exported without
  // either of them fails.
  EXPECT_NE(env.find("export AUSER='" + dir.string() + "/user/'"), std::string::npos) << env;
  EXPECT_NE(env.find("export AFILES='" + dir.string() + "/files/'"), std::string::npos) << env;
  EXPECT_NE(env.find("export APROGS='" + dir.string() + "/progs/'"), std::string::npos) << env;
  // The staging folder beside the target must be gone after a successful build too.
  EXPECT_FALSE(fs::exists(dir.string() + ".partial"));
  fs::remove_all(dir);
}

TEST(InstallBuilder, EveryFileHasAtLeastTheCapacityAskedFor) {
  struct Case {
    int employees;
    int capacity;
  };
  // The cases pull the lower bounds apart: with no employees the capacity asked for decides, while
  // 300 employees against 20 places leave the decision to the number of records.
  for (const Case& c : {Case{0, 500}, Case{40, 300}, Case{300, 20}}) {
    SCOPED_TRACE(std::to_string(c.employees) + " employees, capacity " +
                 std::to_string(c.capacity));
    const std::string root = "/tmp/vn_capacity";
    InstallOptions options = install_options(root, c.employees);
    options.demo.capacity = c.capacity;
    InstallImage image;
    std::string error;
    ASSERT_TRUE(compile_installation(options, root, image, error)) << error;
    CatalogueSource cat;
    // The definitions are read back from the built catalogue, so the kinds and record lengths used
    // below are those the installation itself declares.
    ASSERT_TRUE(read_catalogue(image.files.at("user/VNPY01FR.DAT"), cat, error)) << error;
    for (const CatFile& f : cat.files) {
      char name[24];
      std::snprintf(name, sizeof name, "data/VNPY01%02d.DAT", f.number);
      const std::vector<uint8_t>& bytes = image.files.at(name);
      // Record 0 is the header, hence the minus one: a file as long as 301 records has 300 places.
      const int32_t places = static_cast<int32_t>(bytes.size() / f.record_length) - 1;
      const int32_t capacity = get_be32s(bytes.data() + 8);  // both headers keep it at offset 8
      EXPECT_EQ(capacity, places) << name;
      const DataFileHeader h = decode_header(bytes.data());
      if (f.kind == kKindIndexFile) {
        // A split leaves a node with half its keys, so an index may need one node for every
        // node_keys / 2 records. At 4 keys a node, 500 places call for at least 250.
        EXPECT_GE(capacity, c.capacity / (f.node_keys / 2)) << name;
      } else if (f.kind == kKindLogFile) {
        // A log gets no spare places: its capacity equals its records even when the options ask
        // for more.
        EXPECT_EQ(capacity, h.record_count) << name << ": a log grows by each entry";
      } else {
        EXPECT_GE(capacity, c.capacity) << name;
        // More than a quarter has to be spare on top of the records: 300 of them need over 375
        // places.
        EXPECT_GT(capacity, h.record_count + h.record_count / 4)
            << name << " leaves no room to post";
      }
    }
  }
}

TEST(InstallBuilder, MakesTheFoldersAboveDir) {
  fs::path top = scratch_dir("nested");
  // The test creates no folder first, so the build has to make the parents as well as the last
  // one.
  build_or_fail(install_options(top / "a" / "b"));
  EXPECT_TRUE(fs::exists(top / "a" / "b" / "user" / "UTCONFIG.DAT"));
  fs::remove_all(top);
}

TEST(InstallBuilder, EnvironmentScriptQuotesTheFolder) {
  fs::path dir = scratch_dir("it's $HOME");
  build_or_fail(install_options(dir));
  const std::string env = file_text(dir / "env.sh");
  // A single quote cannot stand inside a single-quoted shell string, so it is written as '\'':
  // close the string, add an escaped quote, open it again. $HOME stays as it is, because the shell
  // expands nothing between single quotes.
  EXPECT_NE(env.find("'\\''s $HOME/user/'"), std::string::npos) << env;
  fs::remove_all(dir);
}

TEST(InstallBuilder, LinksTheProgramsIntoProgs) {
  fs::path dir = scratch_dir("linked");
  fs::path bin = scratch_dir("bin");
  fs::create_directories(bin);
  InstallOptions options = install_options(dir);
  for (const char* p : kInstalledPrograms) {
    // Two bytes are enough, since the test looks at the links and does not run the programs.
    put_file_bytes(bin / p, {'#', '!'});
    options.programs.push_back((bin / p).string());
  }
  build_or_fail(options);
  for (const char* p : kInstalledPrograms) {
    EXPECT_TRUE(fs::is_symlink(dir / "progs" / p)) << p;
    EXPECT_EQ(fs::read_symlink(dir / "progs" / p), bin / p) << p;
  }
  // Removed so that the next build is refused for its missing program and not for an occupied
  // folder, and so that the check that no folder exists speaks for that build alone.
  fs::remove_all(dir);
  // A program that is not there is refused before anything is written.
  options.programs.push_back((bin / "VNPY9999").string());
  std::string error;
  EXPECT_EQ(build_installation(options, error), 1);
  EXPECT_NE(error.find("VNPY9999: program not found"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir));
  fs::remove_all(bin);
}

TEST(InstallBuilder, RefusesAFolderThatHoldsFiles) {
  fs::path dir = scratch_dir("occupied");
  fs::create_directories(dir);
  put_file_bytes(dir / "keep.txt", {'k'});
  std::string error;
  EXPECT_EQ(build_installation(install_options(dir), error), 1);
  EXPECT_NE(error.find("not an empty folder"), std::string::npos) << error;
  // A refusal must leave the file that was there unchanged and put nothing beside it.
  EXPECT_EQ(file_bytes(dir / "keep.txt"), std::vector<uint8_t>{'k'});
  EXPECT_FALSE(fs::exists(dir / "user"));
  fs::remove_all(dir);
}

// A copy of the sources with one file changed.
class BadSource : public ::testing::Test {
 protected:
  // The target is only named and not created, so its existence after a refused build shows that
  // something was written.
  void SetUp() override {
    sources_ = scratch_dir("sources");
    fs::copy(install_sources(), sources_, fs::copy_options::recursive);
    target_ = scratch_dir("refused");
  }
  void TearDown() override {
    fs::remove_all(sources_);
    fs::remove_all(target_);
  }
  fs::path sources_, target_;
};

TEST_F(BadSource, IsRefusedWithFileAndLineAndNothingIsWritten) {
  struct Case {
    const char* file;
    const char* added;  // appended as the file's last lines
    int line_from_end;  // which appended line is at fault: 1 = the last
    const char* reason;
  };
  // The added lines are good up to the one at fault, so the expected reason is the first one met.
  // The field at column 75 with width 10, for example, would reach column 84, while its area ends
  // at 79. The help case faults the first of its two lines, hence its 2.
  const Case cases[] = {
      {"screens/framework.txt",
       "program 18\nsection 1\narea row=2 col=0 bottom=20 right=79\nbutton row=3 col=4\n", 1,
       "unknown kind 'button'"},
      {"screens/framework.txt",
       "program 18\nsection 1\narea row=2 col=0 bottom=20 right=79\nfield row=3 col=75 number=1 "
       "source=\"V\" width=10 type=\"T\"\n",
       1, "off the screen"},
      {"screens/framework.txt",
       "program 18\nsection 1\narea row=2 col=0 bottom=20 right=79\ntext row=24 col=0 \"x\"\n", 1,
       "off the screen"},
      {"screens/framework.txt",
       "program 18\nsection 1\narea row=2 col=0 bottom=20 right=79\nfield row=3 col=1 number=4 "
       "source=\"V\" width=2 type=\"I\"\n"
       "field row=4 col=1 number=4 source=\"V\" width=2 type=\"I\"\n",
       1, "already used"},
      {"screens/framework.txt",
       "program 18\nsection 1\narea row=2 col=0 bottom=20 right=79\ncheck row=9 col=9 type=\"F\" "
       "low=\"1\" high=\"2\"\n",
       1, "no field of this section"},
      {"messages.txt", "62 R - \"Invalid again\"\n", 1, "message 62 already given"},
      {"messages.txt",
       "500 R - \"0123456789012345678901234567890123456789012345678901234567890\"\n", 1,
       "more than its record holds"},
      {"messages.txt", "501 R - \"two %s and %s\"\n", 1, "at most one %s"},
      {"messages.txt", "502 R X \"style\"\n", 1, "style must be W or -"},
      {"help/utility.txt", "help program=0 section=0 kind=X number=0\n\"again\"\n", 2,
       "help key already given"},
      {"catalogue/payroll.txt", "file 19 kind=M path=1\ngroup 2\nfield 5 D 4\n", 1,
       "type D is 8 bytes long"},
      {"catalogue/payroll.txt", "file 19 kind=M path=1\ngroup 2\nfield 5 T 4\nfield 5 T 4\n", 1,
       "given twice"},
      {"stations/xterm.txt", "key f10 \"\\e[21~\"\n", 1, "unknown key 'f10'"},
      {"stations/pc_colour.txt", "encoding two\n", 1, "is not a number"},
      {"printers/plain.txt", "start 10 \"x\"\n", 1, "mode 10 is outside"},
      {"layouts/employee_list.txt",
       "line 9 kind=\"N\" lines=1\ntext sub=1 col=100 \"beyond the width\"\n", 1,
       "beyond the line width"},
      {"layouts/employee_list.txt", "line 3 kind=\"N\" lines=1\ntext sub=2 col=1 \"x\"\n", 1,
       "beyond the line's"},
      {"paths.txt",
       "3 \"${ROOT}/a/very/long/folder/name/that/does/not/fit/in/fifty/one/characters/\"\n", 1,
       "characters, more than"},
      {"applications.txt", "VNPY 02\n", 1, "given twice"},
      {"company.txt", "program 12 path=2\n", 1, "given twice"},
      {"printers.cfg", "LPT9 lp -d office\n", 1, "pipe:, file: or pdf:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " + " + c.added);
    const fs::path path = sources_ / c.file;
    const std::string original = file_text(path);
    std::string changed = original;
    // Without this newline the first added line would run on from the last line of the source, and
    // the expected line number would not fit.
    if (!changed.empty() && changed.back() != '\n') changed += '\n';
    changed += c.added;
    put_file_bytes(path, std::vector<uint8_t>(changed.begin(), changed.end()));
    int lines = 0;
    for (char ch : changed) lines += ch == '\n';
    // Each line now ends in a newline, so the count is the number of the last line. If 2 lines are
    // added to 100, a line_from_end of 2 gives 102 - 2 + 1 = 101, the first added line.
    const int fault_line = lines - c.line_from_end + 1;

    InstallOptions options = install_options(target_);
    options.source_dir = sources_.string();
    std::string error;
    EXPECT_EQ(build_installation(options, error), 1);
    const std::string where = path.string() + ":" + std::to_string(fault_line) + ": ";
    // With position 0, rfind tries only the start of the text, which makes this a prefix test.
    EXPECT_EQ(error.rfind(where, 0), 0u) << error << "\nexpected it to start with " << where;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(target_)) << "something was written";
    EXPECT_FALSE(fs::exists(target_.string() + ".partial")) << "the staging folder was left behind";
    // The cases share one copy of the sources, so the file is put back, or its fault would spoil
    // later cases. The checks above are EXPECT and not ASSERT, so this line is reached even when
    // one fails.
    put_file_bytes(path, std::vector<uint8_t>(original.begin(), original.end()));
  }
}

TEST_F(BadSource, AConsoleWithoutStationIsRefused) {
  const fs::path path = sources_ / "config.txt";
  // This replaces the whole file and gives stations to consoles 0 to 30 only. The gap belongs to
  // no single source line, so the check looks for the reason without a file and line in front.
  std::string text = "station 0-30 stations/pc_colour.txt\nprinter 0-5 printers/plain.txt\n";
  put_file_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  InstallOptions options = install_options(target_);
  options.source_dir = sources_.string();
  std::string error;
  EXPECT_EQ(build_installation(options, error), 1);
  EXPECT_NE(error.find("console 31 has no station"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(target_));
}

}  // namespace

// vninstall and vndata as a user runs them: exit statuses and what they print.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/data_file_header.h"
#include "services/big_endian.h"
#include "tests/support/tool_run.h"
#include "tests/tools/install_fixture.h"

namespace {

using Outcome = ToolRun;

// The single quotes keep a path with blanks as one shell word; a path that itself holds an
// apostrophe would break the command.
std::string bin(const char* name) { return std::string("'") + VN_BIN_DIR + "/" + name + "'"; }
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Status 2 stands for a command that cannot be carried out as written, whereas a valid command
// that fails, such as a dump of an absent record, ends with 1 in the next test. The number 2000001
// and the capacity 0 show that options are checked for range as well as for form.
TEST(CommandLine, WrongArgumentsGiveTheUsageAndStatusTwo) {
  fs::path dir = scratch_dir("cli_args");
  const std::string cases[] = {
      bin("vninstall"),
      bin("vninstall") + " " + quoted(dir) + " --employees x",
      bin("vninstall") + " " + quoted(dir) + " --employees 2000001",
      bin("vninstall") + " " + quoted(dir) + " --capacity 0",
      bin("vninstall") + " " + quoted(dir) + " --colour",
      bin("vndata"),
      bin("vndata") + " frobnicate " + quoted(dir),
      bin("vndata") + " dump " + quoted(dir),
      bin("vndata") + " dump " + quoted(dir) + " VNPY01.DAT",
      bin("vndata") + " index " + quoted(dir) + " 100",
      bin("vndata") + " source " + quoted(dir),
  };
  for (const std::string& c : cases) {
    Outcome r = run_command(c);
    EXPECT_EQ(r.status, 2) << c << "\n" << r.out;
    EXPECT_NE(r.out.find("usage"), std::string::npos) << c << "\n" << r.out;
  }
  // The usage says what FILE is.
  Outcome usage = run_command(bin("vndata"));
  EXPECT_NE(usage.out.find("FILE  a file of the company's catalogue, by its number"),
            std::string::npos)
      << usage.out;
  // None of the refused commands may have created the folder. This relies on scratch_dir handing
  // out a path that does not exist yet.
  EXPECT_FALSE(fs::exists(dir));
}

// The steps share one installed folder and their order matters: the clean check, the dumps and the
// refused second build need undamaged files, so the damage comes last.
TEST(CommandLine, BuildsChecksDumpsAndReportsDamage) {
  fs::path dir = scratch_dir("cli");
  Outcome built = run_command(bin("vninstall") + " " + quoted(dir) + " --employees 25 --seed 3");
  // Stops the test on failure, as each later step reads the folder built here.
  ASSERT_EQ(built.status, 0) << built.out;
  Outcome check = run_command(bin("vndata") + " check " + quoted(dir) + " --totals");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("no problems"), std::string::npos) << check.out;

  Outcome dump = run_command(bin("vndata") + " dump " + quoted(dir) + " 1 3 --tsv");
  EXPECT_EQ(dump.status, 0) << dump.out;
  // The columns begin with record 3, group 2, field 16 and type T, followed by the quoted value.
  EXPECT_NE(dump.out.find("3\t2\t16\tT\t\"000003\"\n"), std::string::npos) << dump.out;
  Outcome missing = run_command(bin("vndata") + " dump " + quoted(dir) + " 1 100000");
  EXPECT_EQ(missing.status, 1) << missing.out;

  Outcome walk = run_command(bin("vndata") + " index " + quoted(dir) + " 2");
  EXPECT_EQ(walk.status, 0) << walk.out;
  // rfind with position 0 tries only the start of the text, so a result of 0 means that the output
  // begins with this line.
  EXPECT_EQ(walk.out.rfind("\"000001\" -> 1\n", 0), 0u) << walk.out;
  // A file by its name gives what its number gives.
  for (const char* name : {"VNPY0102.DAT", "vnpy0102.dat", "data/VNPY0102.DAT"}) {
    // In these names the two digits after VNPY are the company and the next two the file number,
    // so VNPY0102.DAT is file 2 of company 01. Letter case and a leading folder make no
    // difference.
    Outcome named = run_command(bin("vndata") + " index " + quoted(dir) + " " + name);
    EXPECT_EQ(named.status, 0) << name << "\n" << named.out;
    EXPECT_EQ(named.out, walk.out) << name;
  }
  Outcome by_name = run_command(bin("vndata") + " dump " + quoted(dir) + " VNPY0101.DAT 3 --tsv");
  EXPECT_EQ(by_name.out, dump.out);
  // A name of another company than --company says is refused.
  Outcome other =
      run_command(bin("vndata") + " dump " + quoted(dir) + " VNPY0201.DAT --company 01");
  EXPECT_EQ(other.status, 2) << other.out;
  EXPECT_NE(other.out.find("is a file of company 02, not of company 01"), std::string::npos)
      << other.out;

  Outcome screens = run_command(bin("vndata") + " source " + quoted(dir) + " screens");
  EXPECT_EQ(screens.status, 0);
  EXPECT_EQ(screens.out.rfind("program 12\nsection 2\n", 0), 0u) << screens.out;

  // A second build into the same folder is refused and changes nothing.
  std::vector<uint8_t> before = file_bytes(dir / "data/VNPY0101.DAT");
  Outcome again = run_command(bin("vninstall") + " " + quoted(dir));
  EXPECT_EQ(again.status, 1) << again.out;
  EXPECT_NE(again.out.find("nothing was written"), std::string::npos) << again.out;
  // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both files.
  EXPECT_TRUE(file_bytes(dir / "data/VNPY0101.DAT") == before);

  // The next-line link (the first bytes) of a line in the middle of the
  // file now points far beyond the file.
  std::vector<uint8_t> lines = file_bytes(dir / "data/VNPY0114.DAT");
  // The capacity is stored high byte first in the header; the extra one counts the header's own
  // place, so the file size divided by places gives the length of one record.
  const size_t places = get_be32(lines.data() + kHeaderCapacity) + 1;
  // With a capacity of 100 and 64-byte records, places is 101, the middle place is 50 and the
  // changed byte is at 50 * 64 = 3200. An exclusive or with a nonzero value is certain to change
  // the byte, whatever it held.
  lines[places / 2 * (lines.size() / places)] ^= 0x41;
  put_file_bytes(dir / "data/VNPY0114.DAT", lines);
  Outcome damaged = run_command(bin("vndata") + " check " + quoted(dir));
  EXPECT_EQ(damaged.status, 1) << damaged.out;
  EXPECT_NE(damaged.out.find("VNPY0114.DAT"), std::string::npos) << damaged.out;
  fs::remove_all(dir);
}

}  // namespace

/*
 * Builds demo companies in scratch folders and runs the check, dump, walk, rebuild and source
 * printing on them. A tool writes its report to a string stream, in which the test looks for the
 * words a user must see, beside the returned status or count of problems. The damage tests build
 * one clean company, copy it for each case and change bytes in the copy's files directly, past the
 * record routines. The copy needs its path table rewritten first, or the check would read the
 * clean company's data. The folders are removed at the end of a test, so one left early by an
 * ASSERT stays on disk.
 */
#include "tools/data_tool.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "payroll/employee_fields.h"
#include "records/index_node.h"
#include "records/key_index.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "tests/tools/install_fixture.h"
#include "tools/catalogue_compiler.h"
#include "tools/index_rebuild.h"
#include "tools/layout_compiler.h"
#include "tools/screen_compiler.h"
#include "tools/source_reader.h"

namespace {

// The count of problems comes back through the pointer, so a caller must read it after the call
// has ended: in a later statement, or after a comma operator as in the damage test. Within one
// argument list the order would not be fixed. Totals are checked unless the caller says otherwise.
std::string check_output(const fs::path& dir, int* problems, bool totals = true) {
  CheckOptions options;
  options.totals = totals;
  std::ostringstream out;
  *problems = check_company(dir.string(), options, out);
  return out.str();
}

TEST(DemoCompany, PassesTheCheckAtFortyEmployees) {
  fs::path dir = scratch_dir("check40");
  build_or_fail(install_options(dir));
  int problems = -1;
  std::string out = check_output(dir, &problems);
  EXPECT_EQ(problems, 0) << out;
  fs::remove_all(dir);
}

TEST(DemoCompany, PassesTheCheckAtTenThousandEmployees) {
  fs::path dir = scratch_dir("check10k");
  build_or_fail(install_options(dir, 10000, 7));
  int problems = -1;
  std::string out = check_output(dir, &problems);
  EXPECT_EQ(problems, 0) << out;
  fs::remove_all(dir);
}

TEST(DemoCompany, HoldsEveryKindTheProgramsMeet) {
  fs::path dir = scratch_dir("kinds");
  build_or_fail(install_options(dir));
  std::ostringstream out, err;
  DumpOptions tsv;
  tsv.machine = true;
  // No record numbers are given, so the dump goes through the file: the sets below need the values
  // of many employees, as one record holds one type and one status.
  ASSERT_EQ(dump_records(dir.string(), 1, {}, tsv, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::set<std::string> types, statuses;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string rec, group, field, type, value;
    std::getline(f, rec, '\t');
    std::getline(f, group, '\t');
    std::getline(f, field, '\t');
    std::getline(f, type, '\t');
    // No tab is given as the end here, so the value is the whole rest of the line, even if it
    // holds a tab itself.
    std::getline(f, value);
    if (field == "41") types.insert(value);
    if (field == "43") statuses.insert(value);
  }
  // Comparing whole sets proves two things: each of these values occurs in the company, and no
  // other does. Text values keep the quotes the dump puts round them.
  EXPECT_EQ(types, (std::set<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(statuses, (std::set<std::string>{"\"A\"", "\"C\"", "\"I\""}));
  std::ostringstream unions;
  ASSERT_EQ(walk_index(dir.string(), 10, "01", unions, err), 0) << err.str();
  EXPECT_NE(unions.str().find("\"~~~007\""), std::string::npos) << unions.str();
  fs::remove_all(dir);
}

// What to damage in a fresh installation, and what the check must say.
struct Damage {
  const char* name;
  int file;
  // Offset of the byte to change, from the file's bytes and the catalogue.
  std::function<size_t(const std::vector<uint8_t>&, const CatalogueSource&)> where;
  // A piece of the report, looked for anywhere in it. Where the message depends on what the
  // changed byte happens to lead to, it is just the file's name.
  const char* reported;
};

// The last byte of the field, not its first: with records of 100 bytes, a field of 4 bytes at
// offset 10 in record 2 gives 200 + 10 + 4 - 1 = 213. The file and the field must be in the
// catalogue, since neither lookup is tested for null.
size_t field_offset(const CatalogueSource& cat, int file, int field, int record) {
  const CatFile* f = cat.find(file);
  return static_cast<size_t>(record) * f->record_length + f->find(2, field)->offset +
         f->find(2, field)->length - 1;
}

// The header fills place 0 of the file, so node n begins n record lengths from the start, and the
// header's root number leads straight to the root.
size_t root_node(const std::vector<uint8_t>& bytes, int record_length) {
  IndexHeader h = get_index_header(bytes.data());
  return static_cast<size_t>(h.root) * record_length;
}

// A copy of the installation at `clean` whose path table names the copy's
// own data folder (the clean one's still names its own).
fs::path copy_installation(const fs::path& clean, const std::string& name) {
  fs::path copy = scratch_dir(name);
  fs::copy(clean, copy, fs::copy_options::recursive);
  // Records of the path table are 52 bytes long, so bytes 52 to 103 are record 1, the data folder.
  // Without this change damage done to the copy would go unseen, as the check would open the clean
  // files.
  std::vector<uint8_t> paths = file_bytes(copy / "user/UTPATHTB.DAT");
  std::string folder = copy.string() + "/data/";
  // At most 51 bytes, so that a zero still ends the path inside its record.
  EXPECT_LT(folder.size(), 52u);
  // The record is cleared before the new path goes in; otherwise a path shorter than the old one
  // would be followed by the old one's tail.
  std::fill(paths.begin() + 52, paths.begin() + 104, 0);
  std::copy(folder.begin(), folder.end(), paths.begin() + 52);
  put_file_bytes(copy / "user/UTPATHTB.DAT", paths);
  return copy;
}

TEST(DataCheck, ReportsADamagedByteAndTheCleanCopyStaysClean) {
  fs::path clean = scratch_dir("clean");
  build_or_fail(install_options(clean));
  std::vector<uint8_t> catalogue_bytes_read = file_bytes(clean / "user/VNPY01FR.DAT");
  // Read once from the clean company and used for all the copies: the cases change data files,
  // never the catalogue, so the offsets hold in each copy.
  CatalogueSource cat;
  std::string error;
  ASSERT_TRUE(read_catalogue(catalogue_bytes_read, cat, error)) << error;
  const int node2 = cat.find(2)->record_length;
  const int key2 = cat.find(2)->key_length;
  // Numbers are stored high byte first, and most cases change a number's last byte. That moves the
  // value by at most 90 (0x5A), so it often still looks possible, and the check has to find it by
  // comparing records, links and counts. Byte 7 in the header cases is such a last byte, of a
  // count.
  const Damage cases[] = {
      {"key count of the root node", 2,
       [&](const std::vector<uint8_t>& b, const CatalogueSource&) {
         return root_node(b, node2) + 1;
       },
       "keys, not"},
      {"first byte of the root's first key", 2,
       [&](const std::vector<uint8_t>& b, const CatalogueSource&) {
         return root_node(b, node2) + kNodeEntriesOffset;
       },
       "out of order"},
      {"last digit of the root's first key", 2,
       [&](const std::vector<uint8_t>& b, const CatalogueSource&) {
         // The sixth and last digit of the employee number at the start of the key. XOR with 0x5A
         // makes a letter of a digit: '1' (0x31) becomes 'k' (0x6b), a number no employee has.
         return root_node(b, node2) + kNodeEntriesOffset + 5;
       },
       "names no record"},
      {"record number inside a key", 2,
       [&](const std::vector<uint8_t>& b, const CatalogueSource&) {
         // The record number ends the key, so this is its low byte. The employee number in the key
         // stays right but leads to another record, and the employee's own record is then without
         // its key.
         return root_node(b, node2) + kNodeEntriesOffset + key2 - 1;
       },
       "has no key"},
      {"child link of the root", 2,
       [&](const std::vector<uint8_t>& b, const CatalogueSource&) {
         // The low byte of a four-byte link. Which message follows depends on the node the changed
         // link leads to, so the file's name is all that is expected.
         return root_node(b, node2) + kNodeChild0Offset + 3;
       },
       "VNPY0102.DAT"},
      {"index header's node count", 3,
       [&](const std::vector<uint8_t>&, const CatalogueSource&) { return size_t{7}; }, "nodes, "},
      {"next link of a deduction history record", 16,
       [&](const std::vector<uint8_t>&, const CatalogueSource& c) {
         return field_offset(c, 16, 6, 2);
       },
       "VNPY0116.DAT"},
      {"previous link of an earnings history record", 17,
       [&](const std::vector<uint8_t>&, const CatalogueSource& c) {
         return field_offset(c, 17, 7, 2);
       },
       "previous is"},
      {"pay type of an earnings history record", 17,
       [&](const std::vector<uint8_t>&, const CatalogueSource& c) {
         return field_offset(c, 17, 309, 2);
       },
       "does not ascend"},
      {"pay type of a cost center's first earnings history record", 17,
       [&](const std::vector<uint8_t>& b, const CatalogueSource& c) {
         const CatFile* f = c.find(17);
         // Gives the first byte of a field, where a number is read from; field_offset gives its
         // last.
         auto at = [&](int32_t record, int field) {
           return b.data() + static_cast<size_t>(record) * f->record_length +
                  f->find(2, field)->offset;
         };
         // Starts at 1 because record 0 is the header, and stops when record n no longer lies
         // wholly in the file: with records of 100 bytes, a file of 350 ends the search after
         // record 2.
         for (int32_t n = 1; (n + 1) * static_cast<size_t>(f->record_length) <= b.size(); ++n) {
           // Wanted is a record with none before it (field 7 is 0) and one after it (field 6 is
           // not). Having no predecessor to be compared with, its changed pay type can break the
           // order only towards the record that follows, which the case before this one does not
           // ensure.
           if (at(n, 308)[0] == 11 && get_be32(at(n, 7)) == 0 && get_be32(at(n, 6)) != 0) {
             return field_offset(c, 17, 309, n);
           }
         }
         // Nothing found: the file's size is no valid offset, so the ASSERT_LT below fails the
         // case instead of some other byte being damaged.
         return b.size();
       },
       "does not ascend"},
      {"owner of a transaction header", 13,
       [&](const std::vector<uint8_t>&, const CatalogueSource& c) {
         return field_offset(c, 13, 5, 1);
       },
       "owner is"},
      {"next line of a transaction line", 14,
       [&](const std::vector<uint8_t>&, const CatalogueSource& c) {
         return field_offset(c, 14, 6, 1);
       },
       "VNPY0114.DAT"},
      {"records-in-use count of the employee master", 1,
       [&](const std::vector<uint8_t>&, const CatalogueSource&) { return size_t{7}; },
       "records in use"},
      {"employee number of an employee (its index key)", 1,
       [&](const std::vector<uint8_t>&, const CatalogueSource& c) {
         // The record changes and the index does not, so the key for the old number remains while
         // the new number has none.
         return field_offset(c, 1, 16, 3);
       },
       "has no key"},
      {"free mark of an index node place", 4,
       [&](const std::vector<uint8_t>& b, const CatalogueSource& c) {
         IndexHeader h = get_index_header(b.data());
         // In a newly built index the nodes fill places 1 to record_count, so the next place is
         // free. With its mark changed it no longer counts as free, yet no link leads to it.
         return static_cast<size_t>(h.record_count + 1) * c.find(4)->record_length;
       },
       "neither reached nor free"},
      {"YTD amount of a pay type", 5,
       [&](const std::vector<uint8_t>&, const CatalogueSource& c) {
         // The stored amount is compared with a sum over the history, so this case and the next
         // rely on check_output asking for totals.
         return field_offset(c, 5, 144, 1);
       },
       "the employees' history sums to"},
      {"YTD income of an employee", 1,
       [&](const std::vector<uint8_t>&, const CatalogueSource& c) {
         return field_offset(c, 1, 107, 5);
       },
       "sums to"},
  };
  int problems = -1;
  // The comma makes the call end before problems is read. Were the clean company already faulty, a
  // reported problem below would prove nothing, so the test stops here.
  ASSERT_EQ((check_output(clean, &problems), problems), 0);
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    fs::path copy = copy_installation(clean, "damaged");
    char name[32];
    // File 2 gives data/VNPY0102.DAT.
    std::snprintf(name, sizeof name, "data/VNPY01%02d.DAT", d.file);
    std::vector<uint8_t> bytes = file_bytes(copy / name);
    size_t at = d.where(bytes, cat);
    ASSERT_LT(at, bytes.size());
    // XOR with a value other than zero changes the byte whatever it held, so no case can pass over
    // a file left as it was.
    bytes[at] ^= 0x5A;
    put_file_bytes(copy / name, bytes);
    std::string out = check_output(copy, &problems);
    EXPECT_GT(problems, 0) << "not reported";
    EXPECT_NE(out.find(d.reported), std::string::npos) << out;
    // Every damage found is told what mends it.
    EXPECT_NE(out.find("\nto mend: "), std::string::npos) << out;
    fs::remove_all(copy);
  }
  // Checked again to show that the cases worked on their copies and left the shared company alone.
  ASSERT_EQ((check_output(clean, &problems), problems), 0);
  fs::remove_all(clean);
}

// Header fields of an index set to values no builder writes: the check
// names the field, reckons nothing from it and reads nothing past the file.
TEST(DataCheck, ADamagedIndexHeaderIsReportedNotTrusted) {
  fs::path clean = scratch_dir("clean_header");
  build_or_fail(install_options(clean));
  struct Case {
    const char* name;
    int offset;
    int size;  // 2 or 4 bytes, high byte first
    uint32_t value;
    const char* reported;
  };
  // All cases change the index in VNPY0103.DAT. 0xffffffff reads as -1 in a signed number, and
  // 0x7fffffff is the highest signed value: multiplied by a node's length it no longer fits 32
  // bits.
  const Case cases[] = {
      {"node_keys at the highest even value", kIhNodeKeys, 2, 0xfffe, "does not fit a node"},
      {"key_length at the highest value", kIhKeyLength, 2, 0xffff, "key length 65535"},
      {"node_keys beyond a node", kIhNodeKeys, 2, 0x7ffe, "does not fit a node"},
      {"capacity below zero", kIhCapacity, 4, 0xffffffff, "beyond the file's places"},
      {"capacity beyond the file", kIhCapacity, 4, 0x7fffffff, "beyond the file's places"},
      {"levels at the highest value", kIhLevels, 2, 0xffff, "beyond max_levels"},
      {"root beyond the places", kIhRoot, 4, 0x7fffffff, "outside 1 to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path copy = copy_installation(clean, "bad_header");
    std::vector<uint8_t> bytes = file_bytes(copy / "data/VNPY0103.DAT");
    // The width must match the field: four bytes written to a two-byte field would also overwrite
    // the field after it, and the check could then name the wrong one.
    if (c.size == 2) {
      put_be16(bytes.data() + c.offset, static_cast<uint16_t>(c.value));
    } else {
      put_be32(bytes.data() + c.offset, c.value);
    }
    // Both 16-bit counts at their highest as well, for the size of a node.
    if (c.offset == kIhNodeKeys && c.value == 0xfffe) put_be16(bytes.data() + kIhKeyLength, 0xffff);
    put_file_bytes(copy / "data/VNPY0103.DAT", bytes);
    int problems = 0;
    std::string out = check_output(copy, &problems);
    EXPECT_GT(problems, 0);
    EXPECT_NE(out.find("VNPY0103.DAT: " + std::string()), std::string::npos) << out;
    EXPECT_NE(out.find(c.reported), std::string::npos) << out;
    fs::remove_all(copy);
  }
  fs::remove_all(clean);
}

// A rebuild killed before it put its new index in place leaves the index's
// .NEW beside it: the check names it and the rebuild of the index, which
// removes it.
TEST(DataCheck, ALeftoverOfAKilledRebuildIsReportedAndTheRebuildRemovesIt) {
  fs::path dir = scratch_dir("leftover");
  build_or_fail(install_options(dir));
  const fs::path leftover = dir / "data/VNPY0103.NEW";
  // A whole copy of the index serves as the leftover. The index itself stays good, so the one
  // problem expected below is the presence of the .NEW file.
  fs::copy_file(dir / "data/VNPY0103.DAT", leftover);
  int problems = 0;
  std::string out = check_output(dir, &problems);
  EXPECT_EQ(problems, 1) << out;
  EXPECT_NE(out.find("VNPY0103.NEW: left beside VNPY0103.DAT by a rebuild that did not end"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("to mend: vndata rebuild " + dir.string() + " VNPY0103.DAT"),
            std::string::npos)
      << out;
  std::ostringstream rebuilt, err;
  ASSERT_EQ(rebuild_file(dir.string(), 3, "01", rebuilt, err), 0) << err.str();
  EXPECT_FALSE(fs::exists(leftover));
  // The second check covers both results of the rebuild: the leftover is gone and the new index
  // agrees with the employees.
  out = check_output(dir, &problems);
  EXPECT_EQ(problems, 0) << out;
  fs::remove_all(dir);
}

// A file another station holds is named as such, not as "error 7", and is
// left unchecked; the rest of the company is checked.
TEST(DataCheck, AFileHeldByAnotherStationIsSaidToBeInUse) {
  fs::path dir = scratch_dir("held");
  build_or_fail(install_options(dir));
  // Kept in a variable because file_open is given a pointer to characters it could change, which a
  // temporary or a constant string would not offer.
  std::string path = (dir / "data/VNPY0102.DAT").string();
  int handle = -1;
  // The file is held from within this same process, through a handle of its own; the check's
  // attempt to open it is still refused as another station's would be.
  ASSERT_EQ(file_open(path.data(), kModeExclusive, &handle), kFopOk);
  int problems = 0;
  const std::string out = check_output(dir, &problems);
  // Closed before the report is judged, so that the handle is released whatever the expectations
  // find.
  EXPECT_EQ(file_close(handle), kFopOk);
  // Exactly one: the employees' keys in the index that could not be read are not reported as
  // missing as well.
  EXPECT_EQ(problems, 1) << out;
  EXPECT_NE(out.find("VNPY0102.DAT: in use by another station, not checked"), std::string::npos)
      << out;
  EXPECT_NE(out.find("to mend: run vndata check " + dir.string() +
                     " again when no program has VNPY0102.DAT open"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("error 7"), std::string::npos) << out;
  fs::remove_all(dir);
}

TEST(DataCheck, AMissingDataFileIsReported) {
  fs::path dir = scratch_dir("missing");
  build_or_fail(install_options(dir));
  fs::remove(dir / "data/VNPY0112.DAT");
  int problems = 0;
  std::string out = check_output(dir, &problems);
  // No exact count, because other files refer to the missing one and may add problems of their
  // own.
  EXPECT_GT(problems, 0);
  EXPECT_NE(out.find("VNPY0112.DAT"), std::string::npos) << out;
  fs::remove_all(dir);
}

TEST(DataTool, DumpsRecordsByFieldNumberAndLabel) {
  fs::path dir = scratch_dir("dump");
  build_or_fail(install_options(dir));
  std::ostringstream out, err;
  ASSERT_EQ(dump_records(dir.string(), 1, {"2"}, DumpOptions{}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("VNPY0101.DAT record 2"), std::string::npos) << out.str();
  // The spaces are part of what is tested: the field number is set right in five places and the
  // label is filled out to a fixed column, so a change of widths fails here.
  EXPECT_NE(out.str().find("   16 Employee Number            \"000002\""), std::string::npos)
      << out.str();
  std::ostringstream control;
  // Record 0 is the control record, which has fields of its own such as the hours per day, and is
  // dumped when asked for by number.
  ASSERT_EQ(dump_records(dir.string(), 1, {"0"}, DumpOptions{}, control, err), 0);
  EXPECT_NE(control.str().find("Hours Per Day              8"), std::string::npos) << control.str();
  struct Bad {
    int file;
    std::vector<std::string> records;
    const char* message;
  };
  // A range running backwards, 5-2, is refused like a text that is no number. 100000 is well
  // formed but lies beyond the file of forty employees. Index files have no fields to dump, and
  // file 40 is not in the catalogue.
  const Bad bad[] = {{1, {"x"}, "is not a record number"},
                     {1, {"5-2"}, "is not a record number"},
                     {1, {"100000"}, "beyond the file's"},
                     {2, {}, "is an index file"},
                     {40, {}, "not in the catalogue"}};
  for (const Bad& b : bad) {
    // New streams for each case, so that a message from an earlier one cannot satisfy a later one.
    std::ostringstream o, e;
    EXPECT_EQ(dump_records(dir.string(), b.file, b.records, DumpOptions{}, o, e), 1) << b.message;
    EXPECT_NE(e.str().find(b.message), std::string::npos) << e.str();
  }
  fs::remove_all(dir);
}

TEST(DataTool, TakesAFileByNumberOrByName) {
  struct Case {
    const char* text;
    bool taken;
    int file;
    const char* company;  // what the name says; "01" stays when it says none
  };
  // In a name the first two digits are the company and the last two the file, so vnpy0213.dat is
  // file 13 of company 02. Letter case and a folder in front do not matter. Files run from 1 to
  // 99, which refuses 0, 100 and VNPY0100.DAT.
  const Case cases[] = {
      {"1", true, 1, "01"},
      {"17", true, 17, "01"},
      {"VNPY0101.DAT", true, 1, "01"},
      {"vnpy0213.dat", true, 13, "02"},
      {"demo/data/VNPY0115.DAT", true, 15, "01"},
      {"0", false, 0, ""},
      {"100", false, 0, ""},
      {"VNPY0100.DAT", false, 0, ""},
      {"VNPY011.DAT", false, 0, ""},
      {"UTIL0101.DAT", false, 0, ""},
      {"VNPY01AB.DAT", false, 0, ""},
      {"VNPY0101.TXT", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int file = 0;
    // The company is set before the call because a bare number says nothing of it and must leave
    // it as it is.
    std::string company = "01", error;
    EXPECT_EQ(parse_file_argument(c.text, file, company, error), c.taken) << error;
    if (c.taken) {
      EXPECT_EQ(file, c.file);
      EXPECT_EQ(company, c.company);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

TEST(DataTool, ShowsDatesAsTextBesideTheDayNumber) {
  fs::path dir = scratch_dir("dates");
  build_or_fail(install_options(dir));
  std::vector<uint8_t> master = file_bytes(dir / "data/VNPY0101.DAT");
  CatalogueSource cat;
  std::string error;
  ASSERT_TRUE(read_catalogue(file_bytes(dir / "user/VNPY01FR.DAT"), cat, error)) << error;
  const CatFile* f = cat.find(1);
  const CatField* hire = f->find(2, kFieldHireDate);
  ASSERT_NE(hire, nullptr);
  struct Case {
    int32_t day;
    const char* shown;
  };
  // Years have two digits and start again at 00 after day 36525, so the separator tells the two
  // rounds apart: 01/01/00 is day 1 and 01.01.00 is day 36526. A number outside the calendar is
  // still shown, with words in place of the date.
  const Case cases[] = {
      {0, "0 (00/00/00)"},
      {1, "1 (01/01/00)"},
      {36525, "36525 (12/31/99)"},
      {36526, "36526 (01.01.00)"},
      {73049, "73049 (12.31.99)"},
      {73050, "73050 (not a day of the calendar)"},
      {-1, "-1 (not a day of the calendar)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The day goes straight into record 2, high byte first; -1 is stored as 0xffffffff. Each case
    // overwrites the same four bytes, so nothing remains of the case before.
    put_be32(master.data() + f->record_length * 2 + hire->offset, static_cast<uint32_t>(c.day));
    put_file_bytes(dir / "data/VNPY0101.DAT", master);
    std::ostringstream out, err, tsv;
    ASSERT_EQ(dump_records(dir.string(), 1, {"2"}, DumpOptions{}, out, err), 0) << err.str();
    // The space in front and the newline behind hold the match to the whole value: without the
    // space, "1 (01/01/00)" would also match the end of a longer number.
    EXPECT_NE(out.str().find(" " + std::string(c.shown) + "\n"), std::string::npos) << out.str();
    DumpOptions machine;
    machine.machine = true;
    ASSERT_EQ(dump_records(dir.string(), 1, {"2"}, machine, tsv, err), 0) << err.str();
    // Output for machines gives the bare day number after the type column, with no date beside it,
    // even for a day outside the calendar.
    EXPECT_NE(tsv.str().find("\tJ\t" + std::to_string(c.day) + "\n"), std::string::npos)
        << tsv.str();
  }
  fs::remove_all(dir);
}

TEST(DataTool, WalksAnIndexInKeyOrder) {
  fs::path dir = scratch_dir("walk");
  build_or_fail(install_options(dir));
  std::ostringstream out, err;
  ASSERT_EQ(walk_index(dir.string(), 3, "01", out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line, previous;
  int count = 0;
  while (std::getline(lines, line)) {
    // Only the key before the arrow is in order; what it leads to is not, and would upset the
    // comparison where two keys are equal.
    line = line.substr(0, line.find(" -> "));
    // Equal neighbours pass, as two employees may share a name. The first line is compared with an
    // empty text, which is never greater.
    EXPECT_LE(previous, line) << "names out of order";
    previous = line;
    ++count;
  }
  // One key for each employee; order alone would not show that the walk had left out a node.
  EXPECT_EQ(count, kDemoEmployees);
  fs::remove_all(dir);
}

TEST(DataTool, SourcesRoundTripToTheSameBytes) {
  fs::path dir = scratch_dir("roundtrip");
  build_or_fail(install_options(dir));
  struct Case {
    const char* what;
    const char* file;
  };
  for (const Case& c :
       {Case{"screens", "files/VNPYSCFM.DAT"}, Case{"layouts", "files/VNPY00PL.DAT"}}) {
    std::ostringstream out, err;
    ASSERT_EQ(print_source(dir.string(), c.what, out, err), 0) << err.str();
    auto lines = parse_source(c.what, out.str());
    // The printed text goes through the same parser and compiler as a source file, so whatever the
    // printing loses or alters shows as a difference from the installed bytes.
    std::vector<uint8_t> rebuilt =
        std::string(c.what) == "screens" ? compile_screens(lines) : compile_layouts(lines);
    // The comparison stands inside EXPECT_TRUE so that a failure prints the source text and not
    // two long lists of bytes.
    EXPECT_TRUE(rebuilt == file_bytes(dir / c.file)) << c.what << " printed as\n" << out.str();
  }
  fs::remove_all(dir);
}

}  // namespace

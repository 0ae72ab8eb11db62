/*
 * Feeds source lines to the compilers of stations, configuration, paths, applications, companies
 * and printer lists, and checks what they return. The lines come from parse_source for text
 * written in the test and from read_source for the installation's own sources. A compiler gives
 * back a record, a byte table or a text, which is read here at fixed offsets, so a change of
 * layout shows at once. Sources that break a rule must end in SourceError. The tests share no
 * state and run in any order.
 */
#include "tools/config_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/application_table.h"
#include "records/company.h"
#include "records/data_file_header.h"
#include "services/big_endian.h"
#include "tests/tools/install_fixture.h"

namespace {

// "t.txt" is just the name the lines carry; the text itself is the argument, so no such file has
// to exist.
std::vector<SourceLine> src(const std::string& text) { return parse_source("t.txt", text); }

TEST(ConfigCompiler, StationSourcesGiveTheConsoleBuildersRecords) {
  struct Case {
    const char* file;
    StationRecord expected;
  };
  const Case cases[] = {{"stations/pc_colour.txt", make_pc_station()},
                        {"stations/xterm.txt", make_terminal_station()}};
  for (const Case& c : cases) {
    StationRecord got = compile_station(read_source(install_sources() + "/" + c.file));
    // ASSERT leaves the whole test at the first byte that differs, so a shifted record gives one
    // message instead of one per byte.
    for (int i = 0; i < kStationRecordSize; ++i) {
      ASSERT_EQ(got.bytes[i], c.expected.bytes[i]) << c.file << " differs at byte " << i;
    }
  }
}

TEST(ConfigCompiler, PcKeysKeepTheirLeadingNul) {
  StationRecord rec =
      compile_station(src("description \"PC\"\nkey f1 \"\\0\\x3b\"\nkey escape \"\\e\""));
  // The length 2 is given because the key begins with NUL: built from the bare literal, the
  // expected string would be empty.
  EXPECT_EQ(station_key(rec, kStationKeyF1), std::string("\0\x3b", 2));
  EXPECT_EQ(station_key(rec, kStationKeyEscape), "\x1b");
  EXPECT_EQ(station_key(rec, kStationKeyUp), "");
  // F1 above may begin with NUL, but the same NUL after an escape byte is refused.
  EXPECT_THROW(compile_station(src("description \"PC\"\nkey up \"\\e\\0A\"")), SourceError);
  EXPECT_THROW(compile_station(src("key up \"\\eA\"")), SourceError);  // no description
}

TEST(ConfigCompiler, ConfigurationPlacesStationsAndPrinters) {
  std::vector<uint8_t> bytes =
      compile_config(read_source(install_sources() + "/config.txt"), install_sources());
  const size_t records = bytes.size() / kStationRecordSize;
  ASSERT_EQ(bytes.size() % kStationRecordSize, 0u);
  DataFileHeader h = decode_header(bytes.data());
  // Records are counted from 0 and the header is record 0, so the file holds one record more than
  // its highest record number.
  EXPECT_EQ(h.highest_record, kFirstPrinterRecord + 5);
  EXPECT_EQ(records, static_cast<size_t>(kFirstPrinterRecord + 6));
  // Console n has record n + 1, as record 0 is the header: console 31 is read from record 32.
  for (int console : {0, 5, 31}) {
    const uint8_t* r = bytes.data() + static_cast<size_t>(console + 1) * kStationRecordSize;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r)), "PC COLOUR") << console;
    EXPECT_EQ(r[kStationDisplayKind], kDisplayColourFirst) << console;
  }
  // Printer 0: compressed print starts with SI and ends with DC2.
  const uint8_t* p0 = bytes.data() + static_cast<size_t>(kFirstPrinterRecord) * kStationRecordSize;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p0 + printer_start_string(0))), "\x0f");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p0 + printer_end_string(0))), "\x12");
  // The literal is split because a hex escape takes all the hex digits after it: written together,
  // the 0 would become part of the escape.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p0 + printer_start_string(7))),
            "\x1b"
            "0");
}

TEST(ConfigCompiler, PathTableExpandsTheRootAndKeepsItsRecords) {
  // The source gives record 2 before record 1: each path goes to the place its number names, not
  // to the next free one. Two paths and the header make the 3 records.
  std::vector<uint8_t> bytes =
      compile_paths(src("2 \"${ROOT}/progs/\"\n1 \"${ROOT}/data/\""), "/srv/inst");
  ASSERT_EQ(bytes.size(), 3u * kPathRecordSize);
  EXPECT_EQ(decode_header(bytes.data()).highest_record, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[kPathRecordSize])), "/srv/inst/data/");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2 * kPathRecordSize])),
            "/srv/inst/progs/");
  EXPECT_THROW(compile_paths(src("1 \"/no/separator\""), "/r"), SourceError);
  // Number 0 is refused because record 0 holds the header.
  EXPECT_THROW(compile_paths(src("0 \"/a/\""), "/r"), SourceError);
}

TEST(ConfigCompiler, ApplicationTableGivesEveryConsoleTheCompany) {
  std::vector<uint8_t> bytes = compile_applications(src("VNPY 01\nUTIL 03"));
  ASSERT_EQ(bytes.size(), 3u * kApplicationRecordSize);
  const uint8_t* vnpy = &bytes[kApplicationRecordSize];
  const uint8_t* util = &bytes[2 * kApplicationRecordSize];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vnpy)), "VNPY");
  // A console's company takes 3 bytes, two digits and a NUL, so console 5 starts 15 bytes into the
  // list.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vnpy + kApplCompanies + 3 * 5)),
            "01");  // console 5 at 20
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(util + kApplCompanies + 3 * 31)), "03");
  // In turn: a name of three letters, a company of one digit, a company with a letter, the same
  // application twice, and no company.
  const char* bad[] = {"VNP 01", "VNPY 1", "VNPY 0A", "VNPY 01\nVNPY 02", "VNPY"};
  for (const char* b : bad) EXPECT_THROW(compile_applications(src(b)), SourceError) << b;
}

TEST(ConfigCompiler, CompanyDataSetHoldsHeaderLocationsAndCodes) {
  CompanySource c =
      compile_company(src("company 07 name=\"Acme Payroll\" label=\"Payroll\"\nprogram 12 path=2 "
                          "code=4711\naccess 101 code=99"));
  ASSERT_EQ(c.data_set.size(), 3u * kCompanyRecordSize);
  EXPECT_EQ(c.code, "07");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.data_set[kHdrCompanyCode])), "07");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.data_set[kHdrCompanyName])),
            "Acme Payroll");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.data_set[kHdrProductLabel])), "Payroll");
  // Record 1 has one byte for each program, at the program's own number, holding its path. Program
  // 16 is not in the source and stays 0.
  EXPECT_EQ(c.data_set[kCompanyRecordSize + 12], 2);
  EXPECT_EQ(c.data_set[kCompanyRecordSize + 16], 0);
  // Record 2 has two bytes for each code, high byte first, at twice the number: program 12 at byte
  // 24, access 101 at byte 202. Byte 200, for the unnamed 100, stays 0.
  EXPECT_EQ(get_be16(&c.data_set[2 * kCompanyRecordSize + 2 * 12]), 4711);
  EXPECT_EQ(get_be16(&c.data_set[2 * kCompanyRecordSize + 2 * 101]), 99);
  EXPECT_EQ(get_be16(&c.data_set[2 * kCompanyRecordSize + 2 * 100]), 0);
  EXPECT_THROW(compile_company(src("program 12 path=2")), SourceError);  // no company line
  EXPECT_THROW(compile_company(src("company 01 name=\"A\"\naccess 99 code=1")), SourceError);
  // 70000 is above 65535, the most two bytes hold; cut to 16 bits it would be stored as 4464.
  EXPECT_THROW(compile_company(src("company 01 name=\"A\"\nprogram 12 path=2 code=70000")),
               SourceError);
}

TEST(ConfigCompiler, PrinterListTargetsAreCheckedAndExpanded) {
  // ${ROOT} is expanded, while %t and %d pass through unchanged. The last line gains a newline
  // that the source lacks.
  EXPECT_EQ(compile_printer_list(
                src("LPT1 file:${ROOT}/print/LPT1.TXT\nPRN pipe:lp -d office -o raw -t %t\n"
                    "LPT2 pdf:${ROOT}/print/LPT2-%d.pdf"),
                "/i"),
            "LPT1 file:/i/print/LPT1.TXT\nPRN pipe:lp -d office -o raw -t %t\n"
            "LPT2 pdf:/i/print/LPT2-%d.pdf\n");
  // A pipe command may contain spaces, as above, but a file path with a space is refused even in
  // quotes, as is a second target for the same printer.
  const char* bad[] = {"LPT1",
                       "LPT1 /dev/lp0",
                       "LPX1 file:/x",
                       "LPT1 file:",
                       "LPT1 pdf:",
                       "LPT1 tcp:printer",
                       "LPT1 file:/a\nLPT1 file:/b",
                       "LPT1 \"file:/a b\""};
  for (const char* b : bad) EXPECT_THROW(compile_printer_list(src(b), "/i"), SourceError) << b;
}

}  // namespace

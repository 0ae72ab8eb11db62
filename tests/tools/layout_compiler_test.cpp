/*
 * Checks how source text for page layouts becomes a file of fixed-size records. Each test parses
 * text with src and gives it to compile_layouts, then reads single records through record, prints
 * the bytes back as source, or looks at the SourceError thrown. Place 0 of the bytes holds the
 * data file header, so layout records count from 1.
 */
#include "tools/layout_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/data_file_header.h"
#include "services/big_endian.h"
#include "tests/tools/install_fixture.h"

namespace {

std::vector<SourceLine> src(const std::string& text) { return parse_source("l.txt", text); }

// n counts from 1 for layout records, as place 0 is the header that decode_header reads. The
// pointer leads into bytes and lasts only as long as that vector.
const uint8_t* record(const std::vector<uint8_t>& bytes, int n) {
  return bytes.data() + static_cast<size_t>(n) * kLayoutRecordSize;
}

constexpr const char* kLayouts =
    "program 16\n"
    "layout 2 name=\"Summary\" width=132 page=66 bottom=3\n"
    "line 4 kind=\"N\" lines=2\n"
    "field sub=2 col=40 number=7 source=\"V\" width=10 type=\"D\" format=2 round=\"N\"\n"
    "text sub=1 col=1 \"Total\"\n"
    "field sub=1 col=20 number=7 source=\"V\" width=10 type=\"D\"\n"
    "field sub=1 col=60 number=8 source=\"V\" width=10 type=\"D\"\n"
    "line 1 kind=\"R\" lines=1\n"
    "field sub=1 col=1 number=17 file=1 rectype=2 width=25 type=\"T\"\n"
    "repeat count=3 offsets=0,44,88\n"
    "layout 1 name=\"Audit\" width=80 page=60 bottom=0\n"
    "line 1 kind=\"N\" lines=1\n"
    "field sub=1 col=1 number=7 source=\"V\" width=10 type=\"D\"\n";

TEST(LayoutCompiler, SortsRecordsAndCountsSharedSlots) {
  std::vector<uint8_t> bytes = compile_layouts(src(kLayouts));
  DataFileHeader h = decode_header(bytes.data());
  ASSERT_EQ(h.highest_record, 12);
  // Layout 1 sorts first: header, line header, field.
  EXPECT_EQ(record(bytes, 1)[kDiskLayLayout], 1);
  EXPECT_EQ(get_be16(record(bytes, 1) + kLayRecordCount), 3);
  EXPECT_EQ(get_be16(record(bytes, 1) + kLaySlotCount), 1);
  const uint8_t* head = record(bytes, 4);
  EXPECT_EQ(head[kDiskLayLayout], 2);
  EXPECT_EQ(get_be16(head + kLayRecordCount), 9);
  // Field 7 of line 4 on both sub-lines shares one slot; 8 has its own.
  EXPECT_EQ(get_be16(head + kLaySlotCount), 2);
  EXPECT_EQ(head[kLayLineWidth], 132);
  EXPECT_EQ(head[kLayPageLength], 66);
  EXPECT_EQ(head[kLayBottomMargin], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head + kLayName)), "Summary");
  // Then line 1 (header, repeat, field), then line 4 ordered by sub-line.
  struct Expect {
    int line, sub, type, column;
  };
  const Expect order[] = {{1, 0, kItemHeader, 0}, {1, 0, kItemRepeat, 0}, {1, 1, kItemField, 1},
                          {4, 0, kItemHeader, 0}, {4, 1, kItemText, 1},   {4, 1, kItemField, 20},
                          {4, 1, kItemField, 60}, {4, 2, kItemField, 40}};
  for (int i = 0; i < 8; ++i) {
    const uint8_t* r = record(bytes, 5 + i);
    EXPECT_EQ(r[kDiskLayLine], order[i].line) << i;
    EXPECT_EQ(r[kDiskLaySubLine], order[i].sub) << i;
    EXPECT_EQ(r[kDiskLayType], order[i].type) << i;
    EXPECT_EQ(r[kDiskLayColumn], order[i].column) << i;
  }
  EXPECT_EQ(record(bytes, 6)[kLayRepeatCount], 3);
  EXPECT_EQ(record(bytes, 6)[kLayRepeatOffsets + 2], 88);
}

// Bytes are compared and not text, because compiling sorts the records and the order of the source
// is lost.
TEST(LayoutCompiler, PrintsBackToTheSameBytes) {
  for (const std::string& text :
       {std::string(kLayouts), file_text(install_sources() + "/layouts/employee_list.txt")}) {
    std::vector<uint8_t> bytes = compile_layouts(src(text));
    std::string back, error;
    ASSERT_TRUE(layouts_source(bytes, back, error)) << error;
    EXPECT_TRUE(compile_layouts(src(back)) == bytes) << back;
  }
}

TEST(LayoutCompiler, RefusesItemsThatDoNotFit) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Each case is appended to this head, so its width of 40 is the limit: a text of 8 characters at
  // column 35 would end at 42, a field of 11 at column 31 would end at 41, and a repeat offset of
  // 40 would move column 1 to 41.
  const std::string head = "program 1\nlayout 1 name=\"L\" width=40 page=20 bottom=2\n";
  const Case cases[] = {
      {"line 1 kind=\"N\" lines=1\ntext sub=1 col=35 \"too long\"\n", "beyond the line width"},
      {"line 1 kind=\"N\" lines=1\nrule sub=1 col=1 last=41 char=\"-\"\n", "beyond the line width"},
      {"line 1 kind=\"N\" lines=1\nfield sub=1 col=31 number=1 width=11 type=\"D\"\n",
       "beyond the line width"},
      {"line 1 kind=\"N\" lines=1\ntext sub=2 col=1 \"x\"\n", "beyond the line's 1 physical lines"},
      {"line 1 kind=\"N\" lines=1\nrepeat count=2 offsets=0,20\n", "kind R"},
      {"line 1 kind=\"R\" lines=1\nrepeat count=2 offsets=0,40\n", "beyond the line width"},
      {"line 1 kind=\"X\" lines=1\n", "kind must be N or R"},
      {"line 1 kind=\"N\" lines=1\nline 1 kind=\"N\" lines=1\n", "given twice"},
      {"line 1 kind=\"N\" lines=1\nbarcode sub=1 col=1\n", "unknown kind 'barcode'"},
      {"text sub=1 col=1 \"x\"\n", "before any line"},
      {"line 1 kind=\"N\" lines=1\ntext col=1 sub=1 \"x\"\n", "sub= first"},
  };
  for (const Case& c : cases) {
    try {
      compile_layouts(src(head + c.text));
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const SourceError& e) {
      EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.text << e.text();
    }
  }
  EXPECT_THROW(
      compile_layouts(src("program 1\nlayout 1 name=\"Longer than fifteen\" width=40 page=20\n")),
      SourceError);
  EXPECT_THROW(compile_layouts(src("program 1\nlayout 1 width=40 page=20 bottom=20\n")),
               SourceError);
}

}  // namespace

/*
 * Compiles catalogue source text into file descriptions and checks the result from several sides:
 * offsets and lengths worked out by hand, a round trip through the binary form, agreement with the
 * payroll program's own field table, and the refusal of bad definitions. Short sources are written
 * inline and pass through src, while the real payroll catalogue is read from the install sources.
 * A refusal arrives as a SourceError, which carries the source line and a reason.
 */
#include "tools/catalogue_compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "tests/tools/install_fixture.h"

namespace {

std::vector<SourceLine> src(const std::string& text) { return parse_source("cat.txt", text); }

// Offsets start again at 0 in each group, so groups overlay one another in the record. Group 1
// takes 4 * 4 + 1 = 17 bytes and group 2 takes 6 + 25 + 8 = 39, and the longer one sets the record
// length. The prev_size of 31 equals the widths of the two key=S fields, 6 + 25.
TEST(CatalogueCompiler, LaysGroupsOutFromTheStartAndSizesTheRecord) {
  CatalogueSource cat = compile_catalogue(
      src("file 1 kind=M path=1 indexes=2P\n"
          "group 1\nfield 1 L 4\nfield 2 L 4\nfield 3 L 4\nfield 4 L 4\nfield 18 Y 1\n"
          "group 2\nfield 16 T 6 key=S\nfield 17 T 25 key=S\nfield 73 D 8\n"
          "file 2 kind=K path=1 node_keys=4 max_levels=6\ngroup 1\nfield 16 T 6\n"));
  const CatFile* master = cat.find(1);
  ASSERT_NE(master, nullptr);
  struct Expect {
    int group, field, offset;
  };
  for (const Expect& e : {Expect{1, 1, 0}, Expect{1, 18, 16}, Expect{2, 16, 0}, Expect{2, 17, 6},
                          Expect{2, 73, 31}}) {
    ASSERT_NE(master->find(e.group, e.field), nullptr) << e.field;
    EXPECT_EQ(master->find(e.group, e.field)->offset, e.offset) << e.field;
  }
  EXPECT_EQ(master->record_length, 39);
  EXPECT_EQ(master->prev_size, 31);
  // The 6-byte key field gives a key length of 10, and the four node keys take 14 bytes each after
  // 6 others, 62 in total. File 1 owns this index because its indexes=2P names it.
  const CatFile* index = cat.find(2);
  EXPECT_EQ(index->key_length, 10);
  EXPECT_EQ(index->record_length, 6 + 4 * 14);
  EXPECT_EQ(index_owner(cat, 2), 1);
}

TEST(CatalogueCompiler, PayrollCatalogueReadsBackAsCompiled) {
  CatalogueSource cat = compile_catalogue(read_source(install_sources() + "/catalogue/payroll.txt"));
  // The constant is compiled into the payroll program, so adding a file to the catalogue text
  // means changing both.
  ASSERT_EQ(cat.files.size(), static_cast<size_t>(kPayrollFileCount));
  CatalogueSource back;
  std::string error;
  ASSERT_TRUE(read_catalogue(catalogue_bytes(cat), back, error)) << error;
  ASSERT_EQ(back.files.size(), cat.files.size());
  EXPECT_EQ(back.work_path, cat.work_path);
  for (size_t i = 0; i < cat.files.size(); ++i) {
    const CatFile& a = cat.files[i];
    const CatFile& b = back.files[i];
    SCOPED_TRACE("file " + std::to_string(a.number));
    EXPECT_EQ(b.number, a.number);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.path, a.path);
    EXPECT_EQ(b.record_length, a.record_length);
    EXPECT_EQ(b.prev_size, a.prev_size);
    EXPECT_EQ(b.key_length, a.key_length);
    EXPECT_EQ(b.node_keys, a.node_keys);
    // The sizes are asserted before the loop below, which indexes both field lists with the same
    // j.
    ASSERT_EQ(b.indexes.size(), a.indexes.size());
    ASSERT_EQ(b.fields.size(), a.fields.size());
    for (size_t j = 0; j < a.fields.size(); ++j) {
      EXPECT_EQ(b.fields[j].number, a.fields[j].number);
      EXPECT_EQ(b.fields[j].group, a.fields[j].group);
      EXPECT_EQ(b.fields[j].type, a.fields[j].type);
      EXPECT_EQ(b.fields[j].length, a.fields[j].length);
      EXPECT_EQ(b.fields[j].offset, a.fields[j].offset) << "field " << a.fields[j].number;
    }
  }
}

// Guards the program's field table against the catalogue: a stored text may be wider than the
// program's field but not narrower, or values would be cut.
TEST(CatalogueCompiler, EmployeeFieldsHaveTheirTypeAndAtLeastTheirWidth) {
  CatalogueSource cat = compile_catalogue(read_source(install_sources() + "/catalogue/payroll.txt"));
  const CatFile* master = cat.find(kFileEmployeeMaster);
  for (const EmployeeFieldInfo& e : kEmployeeFields) {
    const CatField* f = master->find(2, e.field);
    ASSERT_NE(f, nullptr) << e.field;
    EXPECT_EQ(f->type, e.type) << "field " << e.field;
    if (e.type == 'T') {
      EXPECT_GE(f->length, e.width) << "field " << e.field;
    }
  }
}

TEST(CatalogueCompiler, RefusesInconsistentDefinitions) {
  struct Case {
    const char* text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"file 1 kind=M path=1 indexes=2P\ngroup 2\nfield 16 T 6\nfile 2 kind=K path=1 node_keys=4 "
       "max_levels=4\n"
       "group 1\nfield 17 T 6\n",
       1, "is not in group 2"},
      {"file 1 kind=M path=1 indexes=2P\ngroup 2\nfield 16 T 6\nfile 2 kind=K path=1 node_keys=4 "
       "max_levels=4\n"
       "group 1\nfield 16 T 8\n",
       1, "differs from its data field"},
      {"file 1 kind=M path=1 indexes=3S\ngroup 2\nfield 16 T 6\n", 1, "is not defined"},
      {"file 1 kind=M path=1 indexes=2X\n", 1, "must be P or S"},
      {"file 2 kind=K path=1 node_keys=5 max_levels=4\n", 1, "even number"},
      {"file 3 kind=M path=1\nfile 2 kind=M path=1\n", 2, "ascending order"},
      {"file 1 kind=M path=1\ngroup 2\nfield 5 I 4\n", 3, "is 2 bytes long"},
      {"file 1 kind=M path=1\ngroup 2\ngroup 1\n", 3, "ascending order"},
      {"field 1 L 4\n", 1, "before any group"},
      {"file 1 kind=M\n", 1, "needs path="},
      {"files 1\n", 1, "unknown keyword"},
  };
  for (const Case& c : cases) {
    // Parsing happens inside the try as well, so a refusal by either stage counts. The reason is
    // matched in part, which leaves the rest of its wording free.
    try {
      compile_catalogue(src(c.text));
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const SourceError& e) {
      EXPECT_EQ(e.line, c.line) << c.text << e.text();
      EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.text << e.text();
    }
  }
}

}  // namespace

// A posting or a clear that meets a broken chain (a link beyond the file, to
// a free record or back the wrong way, a chain out of its order, a line
// chain that comes back on itself) stops before anything of its unit is
// written, marks the chain's file damaged with the message that names it
// and the vndata command that mends it, and every later change of the file
// is refused until vndata rebuild has linked it again; the posting then
// comes to the same files as a posting that never met the damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "records/damage_mark.h"
#include "tests/payroll/posting_fixture.h"
#include "tools/data_tool.h"
#include "tools/index_rebuild.h"

namespace {

namespace fs = std::filesystem;

using Images = std::map<std::string, std::vector<uint8_t>>;

class PostingDamage : public DemoPosting {
 public:
  using PostingCompany::change;
  using PostingCompany::places;
  using PostingCompany::records_of;
  using PostingCompany::whole;

 protected:
  // The company's data and index files (the marks beside them left out).
  Images images() const {
    Images all;
    for (const fs::path& p : data_files()) {
      if (p.extension() != ".DAT") continue;
      std::ifstream in(p, std::ios::binary);
      all[p.filename().string()] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
    }
    return all;
  }
  void restore(const Images& all) {
    for (const fs::path& p : data_files()) {
      if (p.extension() != ".DAT") fs::remove(p);
    }
    for (const auto& [name, bytes] : all) {
      std::ofstream out(dir_ / "data" / name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }
  static std::string differing(const Images& a, const Images& b) {
    std::string names;
    for (const auto& [name, bytes] : a) {
      auto it = b.find(name);
      if (it == b.end() || it->second != bytes) names += name + " ";
    }
    return names;
  }
  std::string mark_text(int file) const {
    char name[16];
    std::snprintf(name, sizeof name, "VNPY01%02d.DMG", file);
    std::ifstream in(dir_ / "data" / name);
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::string check_with_mends() {
    std::ostringstream out;
    CheckOptions options;
    check_company(dir_.string(), options, out);
    return out.str();
  }
};

struct Damage {
  const char* name;
  // Spoils the company through the record layer, as a flipped bit or a
  // program's fault would have left it.
  std::function<void(PostingDamage&)> spoil;
  int message;
  int file;    // the file named and marked
  bool mends;  // vndata rebuild of the file gives back the chains as they were
};

TEST_F(PostingDamage, ABrokenChainStopsThePostingBeforeAnythingIsWritten) {
  const Images pristine = images();
  ASSERT_EQ(post().status, 0);
  const Images clean_posting = images();
  const Damage cases[] = {
      {"a cost center's last earnings link beyond the file (a flipped bit)",
       [](PostingDamage& t) {
         PostingDamage& s = t;
         for (int32_t o : s.records_of(kFileCostCenterJob)) {
           const int32_t last = s.whole(kFileCostCenterJob, o, kFieldEarningsHistoryLast);
           if (last != 0)
             s.change(kFileCostCenterJob, o, {Set(kFieldEarningsHistoryLast, last | 0x02000000)});
         }
       },
       kMsgChainDamaged, kFileEarningsHistory, true},
      {"an employee's earnings chain beginning at a free record",
       [](PostingDamage& t) {
         PostingDamage& s = t;
         const int32_t free_record = s.places(kFileEarningsHistory);  // the last place
         for (int32_t e : s.records_of(kFileEmployeeMaster)) {
           if (s.whole(kFileEmployeeMaster, e, kFieldEarningsHistoryFirst) != 0)
             s.change(kFileEmployeeMaster, e, {Set(kFieldEarningsHistoryFirst, free_record)});
         }
       },
       kMsgChainDamaged, kFileEarningsHistory, true},
      {"a deduction history record linking back the wrong way",
       [](PostingDamage& t) {
         PostingDamage& s = t;
         for (int32_t e : s.records_of(kFileEmployeeMaster)) {
           const int32_t first = s.whole(kFileEmployeeMaster, e, kFieldDeductionHistoryFirst);
           if (first != 0) s.change(kFileDeductionHistory, first, {Set(kFieldPrevious, first)});
         }
       },
       kMsgChainDamaged, kFileDeductionHistory, true},
      {"an employee's earnings chain out of its order",
       [](PostingDamage& t) {
         PostingDamage& s = t;
         for (int32_t e : s.records_of(kFileEmployeeMaster)) {
           const int32_t first = s.whole(kFileEmployeeMaster, e, kFieldEarningsHistoryFirst);
           const int32_t second = first != 0 ? s.whole(kFileEarningsHistory, first, kFieldNext) : 0;
           if (second != 0)
             s.change(kFileEarningsHistory, second, {Set(kFieldEarningsHistoryPayType, 0.0)});
         }
       },
       kMsgChainDamaged, kFileEarningsHistory, false},
      {"a line chain that comes back on itself",
       [](PostingDamage& t) {
         PostingDamage& s = t;
         for (int32_t h : s.records_of(kFileTransactionHeaders)) {
           const int32_t first = s.whole(kFileTransactionHeaders, h, kFieldHeaderFirstEarning);
           if (first != 0) s.change(kFileTransactionLines, first, {Set(kFieldNext, first)});
         }
       },
       kMsgLineChainDamaged, kFileTransactionLines, false},
      {"a line chain reaching beyond the file",
       [](PostingDamage& t) {
         PostingDamage& s = t;
         for (int32_t h : s.records_of(kFileTransactionHeaders)) {
           const int32_t first = s.whole(kFileTransactionHeaders, h, kFieldHeaderFirstDeduction);
           if (first != 0) s.change(kFileTransactionLines, first, {Set(kFieldNext, 0x7fff0000)});
         }
       },
       kMsgLineChainDamaged, kFileTransactionLines, false},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    restore(pristine);
    d.spoil(*this);
    const Images spoilt = images();
    char name[16];
    std::snprintf(name, sizeof name, "VNPY01%02d.DAT", d.file);

    RunOutcome run = post();
    EXPECT_EQ(run.status, d.message) << run.shown;
    EXPECT_NE(run.shown.find(std::string("is damaged: ") + name), std::string::npos) << run.shown;
    EXPECT_EQ(differing(spoilt, images()), "") << "written before the damage was met";
    EXPECT_EQ(mark_text(d.file).rfind(std::to_string(d.message) + " ", 0), 0u) << mark_text(d.file);

    // The mark refuses the next run at its first change of the file, and
    // the check names it with its mend.
    run = post();
    EXPECT_EQ(run.status, d.message) << run.shown;
    EXPECT_EQ(differing(spoilt, images()), "");
    const std::string checked = check_with_mends();
    EXPECT_NE(checked.find(std::string(name) + ": marked damaged"), std::string::npos) << checked;
    EXPECT_NE(checked.find(d.file == kFileTransactionLines
                               ? std::string("to mend: restore the company from its last backup")
                               : "to mend: vndata rebuild " + dir_.string() + " " + name),
              std::string::npos)
        << checked;
    if (!d.mends) continue;

    std::ostringstream out, err;
    ASSERT_EQ(rebuild_file(dir_.string(), d.file, "01", out, err), 0) << err.str();
    EXPECT_NE(out.str().find("its damage mark is taken away"), std::string::npos) << out.str();
    EXPECT_EQ(check(), "");
    EXPECT_EQ(post().status, 0);
    EXPECT_EQ(differing(clean_posting, images()), "") << "not the posting of the sound company";
  }
}

// A clear that would unlink a transaction whose neighbours do not link back
// to it stops with the damage named; rebuilding the transactions' chains
// from their employees lets it through.
TEST_F(PostingDamage, ABrokenTransactionChainStopsTheClear) {
  ASSERT_EQ(post().status, 0);
  const Images posted = images();
  int spoilt_headers = 0;
  for (int32_t h : records_of(kFileTransactionHeaders)) {
    const int32_t previous = whole(kFileTransactionHeaders, h, kFieldPrevious);
    if (previous != 0) {
      change(kFileTransactionHeaders, h, {Set(kFieldPrevious, h)});
      ++spoilt_headers;
    }
  }
  ASSERT_GT(spoilt_headers, 0) << "the demo has no employee with two transactions";
  const Images spoilt = images();
  RunOutcome run = clear();
  EXPECT_EQ(run.status, kMsgChainDamaged) << run.shown;
  EXPECT_NE(run.shown.find("is damaged: VNPY0113.DAT"), std::string::npos) << run.shown;
  EXPECT_EQ(differing(spoilt, images()), "") << "deleted before the damage was met";

  std::ostringstream out, err;
  ASSERT_EQ(rebuild_file(dir_.string(), kFileTransactionHeaders, "01", out, err), 0) << err.str();
  EXPECT_EQ(differing(posted, images()), "") << out.str();
  EXPECT_EQ(clear().status, 0);
  EXPECT_EQ(check(), "");
}

}  // namespace

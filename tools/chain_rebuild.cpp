/*
 * Links the chained record files of a company again, and checks the one kind of chain that cannot
 * be linked. rebuild_chains picks the work by file number: the two histories and the transaction
 * headers are read through, sorted in a map whose key begins with the owner, cut into one Chain
 * per owner, and compared by plan_links with the links now stored; the line file is only followed
 * from its headers. No link is written until the whole plan stands. Reading goes by path through
 * ChainedFile, while write_links uses the handles the caller opened, which must cover the chained
 * file and its owner files.
 */
#include "tools/chain_rebuild.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/history_key.h"
#include "payroll/payroll_files.h"
#include "platform/dos_files.h"
#include "records/data_file_header.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "tools/data_image.h"
#include "tools/record_reader.h"

namespace {

using Key = std::array<uint8_t, kHistoryKeyLength>;

// A chained file read for its rebuild: its records and the fields named.
struct ChainedFile {
  const CatFile* def = nullptr;
  RecordReader reader;
  int32_t places = 0;
  // Must succeed before the other members are used, since they rely on `def`, `reader` and
  // `places`. Record 0 is the file's header, so data records count from 1.
  bool open(const CompanyFiles& c, int file, std::string& error) {
    def = c.catalogue.find(file);
    if (def == nullptr) {
      error = "file " + std::to_string(file) + " is not in the catalogue";
      return false;
    }
    if (!reader.open(c.paths[file], def->record_length, error)) return false;
    const uint8_t* header = reader.record(0);
    if (header == nullptr) {
      error = c.paths[file] + ": its header cannot be read";
      return false;
    }
    // The smaller count bounds every scan: with a header capacity of 500 and a file cut short to
    // 480 records, `places` is 480, so no scan runs past the file's end or into records the header
    // does not count.
    places = std::min(decode_header(header).capacity, reader.places());
    return true;
  }
  // A number the catalogue lacks gives an empty field of length 0 at offset 0 instead of null, so
  // the callers here need no test. write_links looks its fields up itself and refuses a missing
  // one.
  const CatField& field(int number) const {
    static const CatField none;
    const CatField* f = def->find(kIndexedGroup, number);
    return f != nullptr ? *f : none;
  }
  // REQUIRES: in_use(n).
  int32_t whole(int32_t n, int number) {
    return static_cast<int32_t>(field_number(field(number), reader.record(n)));
  }
  // Copies the field at its full length, so the text stays valid after the reader moves on to
  // another record.
  std::string raw(int32_t n, int number) {
    const CatField& f = field(number);
    return std::string(reinterpret_cast<const char*>(reader.record(n) + f.offset),
                       static_cast<size_t>(f.length));
  }
  // Also the test for owner numbers and links taken from a record: 0, a negative number or one
  // past `places` is refused before anything is read.
  bool in_use(int32_t n) {
    if (n < 1 || n > places) return false;
    const uint8_t* r = reader.record(n);
    return r != nullptr && !is_free_image(r);
  }
};

// The link fields to write, each once, after everything has been read.
struct Write {
  int file;
  int32_t record;
  int field;
  int32_t value;
};

// Writes in the order given and stops at the first failure, with the earlier writes already in the
// file. A second run compares again and so plans just what still differs.
bool write_links(const CompanyFiles& c, const std::vector<int>& handles,
                 const std::vector<Write>& writes, std::string& error) {
  std::set<int> changed;
  for (const Write& w : writes) {
    const CatFile* def = c.catalogue.find(w.file);
    const CatField* f = def != nullptr ? def->find(kIndexedGroup, w.field) : nullptr;
    const int handle = static_cast<size_t>(w.file) < handles.size() ? handles[w.file] : -1;
    // A link goes out as four bytes, so a field of another length would be left half old or spill
    // into its neighbour. A file number beyond `handles` counts as not open.
    if (f == nullptr || f->length != 4 || handle < 0) {
      error = company_file_name("", w.file) + ": field " + std::to_string(w.field) +
              " cannot be written";
      return false;
    }
    uint8_t bytes[4];
    put_be32(bytes, static_cast<uint32_t>(w.value));
    // The header takes place 0, so a record starts at its number times the record length: record 3
    // of 128-byte records with the field at offset 20 gives 3 * 128 + 20 = 404. The product is
    // made in 64 bits because a large file would overflow 32.
    const int64_t at = int64_t{w.record} * def->record_length + f->offset;
    int count = 0;
    const int e = dos_write_at(handle, at, bytes, 4, &count);
    if (e != 0 || count != 4) {
      error = c.paths[w.file] + ": record " + std::to_string(w.record) +
              " cannot be written (system error " + std::to_string(e) + ")";
      return false;
    }
    changed.insert(w.file);
  }
  // Each file touched is synced once, after its last write, however many of its links changed.
  for (int file : changed) {
    if (const int e = dos_sync(handles[file]); e != 0) {
      error = c.paths[file] + ": cannot be written to the disk (system error " + std::to_string(e) +
              ")";
      return false;
    }
  }
  return true;
}

// One owner's records in chain order.
struct Chain {
  int owner_file;
  int32_t owner;
  std::vector<int32_t> records;
};

// The writes that make every chain as `chains` says and every owner of
// `owners` (by owner file) name its first and last, and the records of
// the chained file that no chain holds any more unlinked.
void plan_links(ChainedFile& f, int chained_file, const std::vector<Chain>& chains,
                std::map<int, ChainedFile*>& owners, int first_field, int last_field,
                std::vector<Write>& writes) {
  // Owners that have a chain; the last loop needs them to tell whose first and last must be
  // cleared.
  std::set<std::pair<int, int32_t>> owning;
  for (const Chain& ch : chains) {
    owning.insert({ch.owner_file, ch.owner});
    // Records 7, 3, 9 in this order give 7 the links previous 0 and next 3, 3 the links 7 and 9,
    // and 9 the links 3 and 0; the owner then names 7 first and 9 last.
    for (size_t i = 0; i < ch.records.size(); ++i) {
      const int32_t n = ch.records[i];
      const int32_t next = i + 1 < ch.records.size() ? ch.records[i + 1] : 0;
      const int32_t previous = i > 0 ? ch.records[i - 1] : 0;
      if (f.whole(n, kFieldNext) != next) writes.push_back({chained_file, n, kFieldNext, next});
      if (f.whole(n, kFieldPrevious) != previous)
        writes.push_back({chained_file, n, kFieldPrevious, previous});
    }
    // at() needs the owner file in the map, and front() and back() need a chain that is not empty.
    // Both callers see to it: they take owners only from the files in the map, and add a record
    // right after they start a chain.
    ChainedFile& o = *owners.at(ch.owner_file);
    if (o.whole(ch.owner, first_field) != ch.records.front())
      writes.push_back({ch.owner_file, ch.owner, first_field, ch.records.front()});
    if (o.whole(ch.owner, last_field) != ch.records.back())
      writes.push_back({ch.owner_file, ch.owner, last_field, ch.records.back()});
  }
  // Owners whose chain is empty now name none.
  for (auto& [owner_file, o] : owners) {
    // Reads every owner in use, not only those met in the chained file: an owner that lost its
    // last record would otherwise go on naming a record that is no longer its own.
    for (int32_t n = 1; n <= o->places; ++n) {
      if (!o->in_use(n) || owning.count({owner_file, n}) != 0) continue;
      if (o->whole(n, first_field) != 0) writes.push_back({owner_file, n, first_field, 0});
      if (o->whole(n, last_field) != 0) writes.push_back({owner_file, n, last_field, 0});
    }
  }
}

bool rebuild_history(const CompanyFiles& c, const std::string& company, int file,
                     const std::vector<int>& handles, std::ostream& out, std::string& error) {
  const bool deduction = file == kFileDeductionHistory;
  ChainedFile history, employees, cost_centers;
  if (!history.open(c, file, error) || !employees.open(c, kFileEmployeeMaster, error) ||
      !cost_centers.open(c, kFileCostCenterJob, error)) {
    return false;
  }
  // The map keys are the values the owner file field may hold, and they are used as file numbers
  // too when the owners' links are written. A record with another value is an orphan.
  std::map<int, ChainedFile*> owners = {{kOwnerEmployee, &employees},
                                        {kOwnerCostCenter, &cost_centers}};
  const int owner_file_field =
      deduction ? kFieldDeductionHistoryOwnerFile : kFieldEarningsHistoryOwnerFile;
  const int code_field = deduction ? kFieldDeductionHistoryCode : kFieldEarningsHistoryPayType;
  // Each record in use under its owner, by key, then record number.
  std::map<std::tuple<int, int32_t, Key, int32_t>, int32_t> ordered;
  int64_t orphans = 0;
  for (int32_t n = 1; n <= history.places; ++n) {
    if (!history.in_use(n)) continue;
    const int owner_file = history.whole(n, owner_file_field);
    const int32_t owner = history.whole(n, kFieldOwner);
    auto it = owners.find(owner_file);
    if (it == owners.end() || !it->second->in_use(owner)) {
      // Every orphan is counted for the summary, but only the first 20 are printed, which bounds
      // the list for a badly damaged file.
      if (++orphans <= 20) {
        out << company_file_name(company, file) << " record " << n << " names record " << owner
            << " of file " << owner_file << " its owner, which is not in use: it stays in no "
            << "chain\n";
      }
      continue;
    }
    const std::string cost_center = history.raw(n, kFieldHistoryCostCenter);
    const std::string work_comp = deduction ? std::string() : history.raw(n, kFieldHistoryWorkComp);
    Key key{};
    build_history_key(key.data(), history.whole(n, code_field), cost_center.c_str(),
                      deduction ? nullptr : work_comp.c_str(),
                      history.whole(n, kFieldHistoryUnion));
    // The record number closes the key, so two records of one owner with equal history keys stay
    // two entries, the lower number first. Without it the second would replace the first, which
    // would then drop out of the chain.
    ordered[{owner_file, owner, key, n}] = n;
  }
  std::vector<Chain> chains;
  int64_t twice = 0;
  // Points at a key inside `ordered`; map entries do not move, so it holds from one turn of the
  // loop to the next.
  const Key* previous_key = nullptr;
  for (const auto& [at, n] : ordered) {
    const auto& [owner_file, owner, key, record] = at;
    if (chains.empty() || chains.back().owner_file != owner_file || chains.back().owner != owner) {
      chains.push_back({owner_file, owner, {}});
      // Without this reset, equal keys at the end of one owner's chain and the start of the next
      // would be reported as a pair.
      previous_key = nullptr;
    }
    // `n` joins the chain only after this test, so records.back() in the message is the record
    // with the same key just before it.
    if (previous_key != nullptr && *previous_key == key && ++twice <= 20) {
      out << company_file_name(company, file) << " record " << n << " has the key of record "
          << chains.back().records.back() << " in the chain of the same owner: both are kept\n";
    }
    chains.back().records.push_back(n);
    previous_key = &key;
  }
  std::vector<Write> writes;
  plan_links(history, file, chains, owners,
             deduction ? kFieldDeductionHistoryFirst : kFieldEarningsHistoryFirst,
             deduction ? kFieldDeductionHistoryLast : kFieldEarningsHistoryLast, writes);
  if (!write_links(c, handles, writes, error)) return false;
  out << company_file_name(company, file) << ": " << chains.size()
      << " chains linked again from their records' owners and keys, " << writes.size()
      << " links changed";
  if (orphans > 0) out << ", " << orphans << " records of no owner in use left out";
  out << '\n';
  return true;
}

bool rebuild_headers(const CompanyFiles& c, const std::string& company,
                     const std::vector<int>& handles, std::ostream& out, std::string& error) {
  ChainedFile headers, employees;
  if (!headers.open(c, kFileTransactionHeaders, error) ||
      !employees.open(c, kFileEmployeeMaster, error)) {
    return false;
  }
  std::map<int, ChainedFile*> owners = {{kFileEmployeeMaster, &employees}};
  // Sorted by employee, then transaction date, then record number: header 12 of an earlier date
  // comes before header 4 of a later one, but on the same date 4 comes before 12.
  std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> ordered;
  int64_t orphans = 0;
  for (int32_t n = 1; n <= headers.places; ++n) {
    if (!headers.in_use(n)) continue;
    const int32_t employee = headers.whole(n, kFieldHeaderEmployee);
    if (!employees.in_use(employee)) {
      if (++orphans <= 20) {
        out << company_file_name(company, kFileTransactionHeaders) << " record " << n
            << " names employee record " << employee << ", which is not in use: it stays in "
            << "no chain\n";
      }
      continue;
    }
    ordered[{employee, headers.whole(n, kFieldHeaderTransactionDate), n}] = n;
  }
  std::vector<Chain> chains;
  for (const auto& [at, n] : ordered) {
    const int32_t employee = std::get<0>(at);
    if (chains.empty() || chains.back().owner != employee) {
      chains.push_back({kFileEmployeeMaster, employee, {}});
    }
    chains.back().records.push_back(n);
  }
  std::vector<Write> writes;
  plan_links(headers, kFileTransactionHeaders, chains, owners, kFieldTransactionFirst,
             kFieldTransactionLast, writes);
  if (!write_links(c, handles, writes, error)) return false;
  out << company_file_name(company, kFileTransactionHeaders) << ": " << chains.size()
      << " chains of transactions linked again from their employees, " << writes.size()
      << " links changed";
  if (orphans > 0) out << ", " << orphans << " transactions of no employee in use left out";
  out << '\n';
  return true;
}

// The lines cannot be linked again: each header's chains are followed and
// must reach lines in use, each once.
bool check_lines(const CompanyFiles& c, const std::string& company, std::ostream& out,
                 std::string& error) {
  ChainedFile headers, lines;
  if (!headers.open(c, kFileTransactionHeaders, error) ||
      !lines.open(c, kFileTransactionLines, error)) {
    return false;
  }
  // Indexed by line number, hence one slot more than there are places. One table serves all
  // headers and both kinds of chain, so a line shared by two headers, or by the earnings and
  // deductions of one, is caught like a ring within a chain.
  std::vector<bool> met(static_cast<size_t>(lines.places) + 1, false);
  for (int32_t h = 1; h <= headers.places; ++h) {
    if (!headers.in_use(h)) continue;
    for (int field : {kFieldHeaderFirstEarning, kFieldHeaderFirstDeduction}) {
      // A chain ends at 0. Each step marks a line not met before or returns, so the walk ends even
      // where the links form a ring.
      for (int32_t n = headers.whole(h, field); n != 0; n = lines.whole(n, kFieldNext)) {
        // in_use comes first because it bounds `n` before `n` indexes `met` and before the next
        // link is read from that line.
        if (!lines.in_use(n) || met[static_cast<size_t>(n)]) {
          error = company_file_name(company, kFileTransactionHeaders) + " record " +
                  std::to_string(h) + ": its line chain reaches " +
                  company_file_name(company, kFileTransactionLines) + " record " +
                  std::to_string(n) + (lines.in_use(n) ? " a second time" : ", not a line in use") +
                  "; lines do not name their transaction, so no tool can link them again: "
                  "restore the company from its last backup (vndata restore)";
          return false;
        }
        met[static_cast<size_t>(n)] = true;
      }
    }
  }
  out << company_file_name(company, kFileTransactionLines) << ": every line chain is sound\n";
  return true;
}

}  // namespace

// Must name the same files as chain_owner_files and rebuild_chains; a new chained file has to be
// added to all three.
bool is_chained_file(int file) {
  return file == kFileDeductionHistory || file == kFileEarningsHistory ||
         file == kFileTransactionHeaders || file == kFileTransactionLines;
}

// Rebuilding the histories and headers writes to these files too, so they need handles of their
// own. For the lines, the headers are only read, as the place where each chain starts.
std::vector<int> chain_owner_files(int file) {
  if (file == kFileDeductionHistory || file == kFileEarningsHistory) {
    return {kFileEmployeeMaster, kFileCostCenterJob};
  }
  if (file == kFileTransactionHeaders) return {kFileEmployeeMaster};
  if (file == kFileTransactionLines) return {kFileTransactionHeaders};
  return {};
}

bool rebuild_chains(const CompanyFiles& c, const std::string& company, int file,
                    const std::vector<int>& handles, std::ostream& out, std::string& error) {
  if (file == kFileDeductionHistory || file == kFileEarningsHistory) {
    return rebuild_history(c, company, file, handles, out, error);
  }
  if (file == kFileTransactionHeaders) return rebuild_headers(c, company, handles, out, error);
  if (file == kFileTransactionLines) return check_lines(c, company, out, error);
  // A file without chains has nothing to mend: it counts as done, and nothing is printed.
  return true;
}

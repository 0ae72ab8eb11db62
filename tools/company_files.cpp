/*
 * Finds where an installation keeps each file of a company and holds such files exclusively.
 * read_company decodes the catalogue in the user folder, then joins each file's path index with
 * the directory read_path_table gives for it. use_installation_user_folder changes process-wide
 * state, the AUSER variable and system_checked, so it has to run before anything that asks
 * user_dir() for this installation's folder.
 */
#include "tools/company_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/path_table.h"
#include "services/file_op.h"
#include "services/system_state.h"
#include "tools/framework_file.h"

namespace {

constexpr char kPrefix[] = "VNPY";

}  // namespace

std::string company_file_name(const std::string& company, int file) {
  char name[16];
  // Company "01" and file 1 give "VNPY0101.DAT"; with a two-digit company the buffer has room for
  // a file number of up to five digits.
  std::snprintf(name, sizeof name, "%s%s%02d.DAT", kPrefix, company.c_str(), file);
  return name;
}

void use_installation_user_folder(const std::string& dir) {
  const std::string user = dir + "/user/";
  if (user != user_dir()) {
    setenv("AUSER", user.c_str(), 1);
    forget_journal_files();
  }
  // The tool names its files by full path; the directory probes of the
  // system check are for programs started in a user's folders.
  system_checked = true;
}

bool read_company(const std::string& dir, const std::string& company, CompanyFiles& c,
                  std::string& error) {
  if (company.size() != 2) {
    error = "a company code is two digits";
    return false;
  }
  const std::string user = dir + "/user/";
  const std::string catalogue = user + kPrefix + company + "FR.DAT";
  std::vector<uint8_t> bytes;
  if (!read_bytes(catalogue, bytes, error)) return false;
  if (!read_catalogue(bytes, c.catalogue, error)) {
    error = catalogue + ": " + error;
    return false;
  }
  std::map<int, std::string> folders;
  if (!read_path_table(dir, folders, error)) return false;
  for (const CatFile& f : c.catalogue.files) {
    auto folder = folders.find(f.path);
    if (folder == folders.end()) {
      error = "file " + std::to_string(f.number) + " names path " + std::to_string(f.path) +
              ", not in the path table";
      return false;
    }
    // The list is indexed by file number, so numbers the catalogue skips keep an empty path: files
    // 1 and 18 alone give 19 entries, 17 of them empty.
    if (c.paths.size() <= static_cast<size_t>(f.number)) c.paths.resize(f.number + 1);
    c.paths[f.number] = folder->second + company_file_name(company, f.number);
  }
  return true;
}

bool read_path_table(const std::string& dir, std::map<int, std::string>& folders,
                     std::string& error) {
  folders.clear();
  std::vector<uint8_t> table;
  if (!read_bytes(dir + "/user/" + kPathTableName, table, error)) return false;
  if (table.size() < static_cast<size_t>(kPathRecordSize)) {
    error = std::string(kPathTableName) + " is shorter than its header";
    return false;
  }
  const DataFileHeader h = decode_header(table.data());
  for (int32_t n = 1; n <= h.highest_record; ++n) {
    // Record 0 is the header, so directory n starts at n * kPathRecordSize. A table cut short ends
    // the reading without an error; read_company then refuses a file whose index was lost.
    if (static_cast<size_t>(n + 1) * kPathRecordSize > table.size()) break;
    const char* p = reinterpret_cast<const char*>(table.data() + n * kPathRecordSize);
    // A directory may fill its whole record with no zero after it, hence the bounded length.
    folders[n] = std::string(p, strnlen(p, kPathRecordSize));
  }
  return true;
}

ExclusiveOpens::~ExclusiveOpens() {
  for (int h : handles_) (void)file_close(h);  // held to keep stations out; writers sync
}

int ExclusiveOpens::open(const std::string& path, int* handle) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int rc = file_open(name.data(), kModeExclusive, handle);
  // The object owns every handle it opened, so the caller uses it but leaves the closing to the
  // destructor. A failed open keeps the earlier ones held.
  if (rc == kFopOk) handles_.push_back(*handle);
  return rc;
}

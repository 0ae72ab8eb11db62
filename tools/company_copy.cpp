/*
 * Lists the files that make up one company and lets a copy of them be checked as an installation
 * of its own. list_company_files takes the catalogue and paths that read_company found and turns
 * them into names, path indexes and full paths; member_of gives each its place in a copy tree. The
 * tree needs its files and the table from write_tree_path_table before check_tree runs, because
 * the check finds its data files through that table.
 */
#include "tools/company_copy.h"

#include <filesystem>
#include <random>
#include <sstream>

#include "records/path_table.h"
#include "tools/backup_manifest.h"
#include "tools/company_files.h"
#include "tools/config_compiler.h"
#include "tools/data_tool.h"
#include "tools/framework_file.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "VNPY";

std::string user_file_name(const std::string& company, const char* kind) {
  return std::string(kPrefix) + company + kind + ".DAT";
}

// The check reads the tree's files by the path table's directories, which
// are named relative to the tree: it runs with the tree as its folder.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    std::error_code e;
    before_ = fs::current_path(e);
    // The current folder belongs to the whole process: until the destructor puts the old one back,
    // a relative path used anywhere in the program resolves inside the tree.
    fs::current_path(folder, e);
    ok_ = !e;
  }
  ~InFolder() {
    std::error_code e;
    if (ok_) fs::current_path(before_, e);
  }
  bool ok() const { return ok_; }

 private:
  fs::path before_;
  bool ok_ = false;
};

}  // namespace

bool list_company_files(const std::string& dir, const std::string& company,
                        std::vector<CompanyFile>& files, std::map<int, std::string>& folders,
                        std::string& error) {
  // Both results are emptied before the catalogue is read, so a failed read leaves them empty, not
  // holding an earlier company's files.
  files.clear();
  folders.clear();
  CompanyFiles c;
  if (!read_company(dir, company, c, error)) return false;
  const std::string user = dir + "/user/";
  files.push_back({user_file_name(company, "FR"), kUserFolderPath,
                   user + user_file_name(company, "FR"), false});
  files.push_back({user_file_name(company, "DS"), kUserFolderPath,
                   user + user_file_name(company, "DS"), false});
  // A company's own print layouts, when it has them, are the company's too.
  const std::string layouts = user + user_file_name(company, "PL");
  std::error_code e;
  if (fs::exists(layouts, e)) {
    files.push_back({user_file_name(company, "PL"), kUserFolderPath, layouts, false});
  }
  for (const CatFile& f : c.catalogue.files) {
    const std::string& path = c.paths[f.number];
    const std::string name = company_file_name(company, f.number);
    // read_company joined directory and name with nothing between, so cutting the name's length
    // off gives the table's directory back: "/d/VNPY0101.DAT" less 12 characters is "/d/".
    folders[f.path] = path.substr(0, path.size() - name.size());
    files.push_back({name, f.path, path, true});
  }
  return true;
}

std::string member_of(const CompanyFile& file) { return member_name(file.path_index, file.name); }

bool write_tree_path_table(const std::string& root, const std::set<int>& path_indexes,
                           std::string& error) {
  std::map<int, std::string> paths;
  for (int index : path_indexes) {
    const std::string member = member_name(index, "");
    paths[index] = member;
  }
  const std::vector<uint8_t> bytes = path_table_bytes(paths);
  return write_bytes(root + "/user/" + kPathTableName, bytes, error);
}

std::string make_unique_folder(const std::string& base, const std::string& stem,
                               std::string& error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = fs::path(base) / (stem + std::to_string(random() % 1000000000u));
    std::error_code e;
    // A folder that already exists gives false with no error, and the next number is tried; a real
    // error, such as a missing base, ends the search at once.
    if (fs::create_directory(folder, e)) return folder.string();
    if (e) {
      error = "a folder cannot be made in " + base + " (" + e.message() + ")";
      return "";
    }
  }
  error = "no new folder can be made in " + base;
  return "";
}

int check_tree(const std::string& root, const std::string& company, std::string& report) {
  InFolder in(root);
  if (!in.ok()) {
    // Counted as one problem, so a caller that takes 0 as a pass never accepts a tree that was not
    // checked.
    report = root + " cannot be made the current folder\n";
    return 1;
  }
  CheckOptions options;
  options.company = company;
  options.totals = true;
  std::ostringstream out;
  const int problems = check_company(".", options, out);
  report = out.str();
  return problems;
}

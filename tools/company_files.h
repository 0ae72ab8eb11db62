#pragma once
// The files of a company as an installation's catalogue and path table name
// them, for the data tool's commands that change them (rebuild, enlarge):
// where each lies, and holding them exclusively while they are changed.
#include <map>
#include <string>
#include <vector>

#include "tools/catalogue_compiler.h"

struct CompanyFiles {
  CatalogueSource catalogue;
  std::vector<std::string> paths;  // by file number
};

// Reads the catalogue of company `company` in the installation folder `dir`
// and the path of each of its files. False with `error`.
bool read_company(const std::string& dir, const std::string& company, CompanyFiles& files,
                  std::string& error);

// The directories of the path table of installation folder `dir`, by path
// index, 1 to its highest record. False with `error`.
bool read_path_table(const std::string& dir, std::map<int, std::string>& folders,
                     std::string& error);

// "VNPY0101.DAT" of file `file` of `company`, as messages name it.
std::string company_file_name(const std::string& company, int file);

// Makes the installation's user folder the record layer's (AUSER), where
// the stations' journals lie, and lets the tool name its files by full path.
void use_installation_user_folder(const std::string& dir);

// Exclusive opens keep every station off the files while they are changed;
// the handles are closed when the object goes.
class ExclusiveOpens {
 public:
  ExclusiveOpens() = default;
  ExclusiveOpens(const ExclusiveOpens&) = delete;
  ExclusiveOpens& operator=(const ExclusiveOpens&) = delete;
  ~ExclusiveOpens();
  // file_open's answer: 0, 7 when another station holds the file, ...
  int open(const std::string& path, int* handle);

 private:
  std::vector<int> handles_;
};

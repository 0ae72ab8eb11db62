#pragma once
// The files a backup holds of a company, and the copy tree: a folder laid
// out as the backup's archive is (ROOT/user/ for the user folder's files,
// ROOT/path001/ and so on for the folders of the path table), with a path
// table of its own naming those folders, so that vndata check reads a copy
// of a company as an installation of its own before it is called good.
#include <map>
#include <set>
#include <string>
#include <vector>

struct CompanyFile {
  std::string name;         // "VNPY0101.DAT"
  int path_index = 0;       // of its folder; 0 for the user folder
  std::string path;         // where the installation keeps it
  bool catalogued = false;  // a data, index or log file of the catalogue
};

// The company's catalogue, its data set, its own print layouts when it has
// them, then every file of its catalogue, in installation folder `dir`;
// `folders` receives the directory of each path index they lie in. False
// with `error`.
bool list_company_files(const std::string& dir, const std::string& company,
                        std::vector<CompanyFile>& files, std::map<int, std::string>& folders,
                        std::string& error);

// The member (the path in the archive and in a copy tree) of a company file.
std::string member_of(const CompanyFile& file);

// The path table of a copy tree: ROOT/user/UTPATHTB.DAT naming the tree's
// folder of each path index, relative to ROOT. False with `error`.
bool write_tree_path_table(const std::string& root, const std::set<int>& path_indexes,
                           std::string& error);

// Makes a new folder in `base` named `stem` and a number no other folder
// there has; its path, or "" with `error`.
std::string make_unique_folder(const std::string& base, const std::string& stem,
                               std::string& error);

// vndata check with the totals, run on the copy tree at `root`: the number
// of problems, their lines in `report`.
int check_tree(const std::string& root, const std::string& company, std::string& report);

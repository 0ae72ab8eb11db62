// vndata check DIR [--company CC] [--totals]
// vndata dump DIR FILE [RECORD|N-M|all ...] [--company CC] [--tsv] [--free]
// vndata index DIR FILE [--company CC]
// vndata source DIR screens|layouts
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/data_tool.h"

namespace {

constexpr const char* kUsage =
    "usage: vndata check DIR [--company CC] [--totals]\n"
    "       vndata dump DIR FILE [RECORD|N-M|all ...] [--company CC] [--tsv] [--free]\n"
    "       vndata index DIR FILE [--company CC]\n"
    "       vndata source DIR screens|layouts\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const std::string dir = argv[2];
  std::vector<std::string> words;
  std::string company = "01";
  bool tsv = false, free_records = false, totals = false;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--company") {
      if (i + 1 >= argc) return usage();
      company = argv[++i];
    } else if (a == "--tsv") {
      tsv = true;
    } else if (a == "--free") {
      free_records = true;
    } else if (a == "--totals") {
      totals = true;
    } else if (!a.empty() && a[0] == '-' && a.size() > 1 && !(a[1] >= '0' && a[1] <= '9')) {
      std::cerr << "vndata: unknown option " << a << '\n';
      return usage();
    } else {
      words.push_back(a);
    }
  }
  auto file_number = [&](int& file) {
    if (words.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(words[0].c_str(), &end, 10);
    if (words[0].empty() || *end || v < 1 || v > 99) return false;
    file = static_cast<int>(v);
    words.erase(words.begin());
    return true;
  };
  if (command == "check") {
    if (!words.empty()) return usage();
    CheckOptions options;
    options.company = company;
    options.totals = totals;
    return check_company(dir, options, std::cout) == 0 ? 0 : 1;
  }
  if (command == "dump") {
    int file = 0;
    if (!file_number(file)) return usage();
    DumpOptions options;
    options.company = company;
    options.machine = tsv;
    options.free_records = free_records;
    return dump_records(dir, file, words, options, std::cout, std::cerr);
  }
  if (command == "index") {
    int file = 0;
    if (!file_number(file) || !words.empty()) return usage();
    return walk_index(dir, file, company, std::cout, std::cerr);
  }
  if (command == "source") {
    if (words.size() != 1) return usage();
    return print_source(dir, words[0], std::cout, std::cerr);
  }
  return usage();
}

#pragma once
// Builds a complete installation from the readable sources in install/:
//   DIR/user/   (AUSER)  UTPATHTB.DAT UTAPPLTB.DAT UTCONFIG.DAT PRINTERS.CFG,
//                        the company's catalogue and data set
//   DIR/progs/  (APROGS) the group files and the launcher, linked
//   DIR/files/  (AFILES) UTMESSAG.DAT UTILHELP.DAT VNPYHELP.DAT VNPYSCFM.DAT
//                        VNPY00PL.DAT
//   DIR/data/            the company's data and index files
//   DIR/print/           where the demo's printers write
//   DIR/env.sh           exports AUSER, APROGS and AFILES
// The same sources give the same bytes. A fault in a source is reported with
// its file and line, and nothing is written.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/demo_company.h"

struct InstallOptions {
  std::string source_dir;             // the install/ folder of the sources
  std::string target;                 // DIR
  std::vector<std::string> programs;  // executables to link into progs/
  DemoOptions demo;
};

// The files of an installation by their path below DIR.
struct InstallImage {
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> folders;
};

// Compiles every source into `image` for the installation folder `root`
// (absolute), the company's data files read back from a scratch folder
// (for small companies: tests compare these bytes). False with `error`
// ("file:line: reason") on a fault.
bool compile_installation(const InstallOptions& options, const std::string& root,
                          InstallImage& image, std::string& error);

// Compiles the sources, then writes the installation into a new folder
// beside DIR (DIR.partial) and renames that to DIR; the company's files are
// written as they are made, so memory stays small at any size. DIR must not
// exist or be empty. Returns 0, or 1 with `error`; on failure nothing is
// left behind.
int build_installation(const InstallOptions& options, std::string& error);

// The group files and the launcher an installation runs.
extern const char* const kInstalledPrograms[3];

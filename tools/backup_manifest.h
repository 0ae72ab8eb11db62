#pragma once
// The manifest of a backup: the archive's last member, MANIFEST, a text of
// one item a line that says what the backup holds, whose it is and when it
// stood so, and every file's size and checksum:
//
//   vnbackup 1
//   company VNPY 01
//   taken 46374 52201 12.18.26 14:30:01
//   from /srv/payroll
//   path 1 /srv/payroll/data/
//   file user/VNPY01FR.DAT 0 23456 0123456789abcdef
//   file path001/VNPY0101.DAT 1 79760846 fedcba9876543210
//   end 89abcdef01234567
//
// `taken` is the moment between units the copy is of (day number, seconds
// of the day, and the same as text); `from` the installation folder; each
// `path` line a directory of the path table that the company's files lay
// in. A `file` line gives the member, the path index of the file's folder
// (0 for the user folder), its size and byte_checksum in hexadecimal. `end`
// holds the byte_checksum of every line above it, so that a damaged
// manifest is told from a damaged file.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr char kManifestMember[] = "MANIFEST";
constexpr int kUserFolderPath = 0;

struct ManifestFile {
  std::string member;  // "user/VNPY01FR.DAT", "path001/VNPY0101.DAT"
  int path_index = kUserFolderPath;
  int64_t size = 0;
  uint64_t checksum = 0;
  // The file's own name, the member's last part.
  std::string name() const;
};

struct Manifest {
  std::string prefix = "VNPY";
  std::string company;
  int32_t day = 0;
  int32_t seconds = 0;
  std::string installation;
  std::map<int, std::string> paths;  // path index -> directory
  std::vector<ManifestFile> files;
  const ManifestFile* find(const std::string& member) const;
};

// The member under which a file of folder `path_index` is kept.
std::string member_name(int path_index, const std::string& file_name);

std::string manifest_text(const Manifest& manifest);
// False with `error` when the text is not a whole manifest.
bool parse_manifest(const std::string& text, Manifest& manifest, std::string& error);

// "12.18.26 14:30:01" of a day number and seconds of the day.
std::string moment_text(int32_t day, int32_t seconds);

/*
 * Turns a Manifest into text and back. manifest_text writes the lines in a fixed order and closes
 * them with a checksum over all of them; parse_manifest checks that checksum before it looks at a
 * single line, then takes the lines in turn. The order matters: a file line is checked against the
 * company and path lines already read, so those must stand above it. Each file's member must also
 * match the name built from its path index, the prefix and the company.
 */
#include "tools/backup_manifest.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "services/byte_checksum.h"
#include "text/calendar.h"

namespace {

constexpr char kVersionLine[] = "vnbackup 1";
constexpr int kMaxPathIndex = 255;
constexpr int32_t kSecondsPerDay = 86400;

// Sixteen digits with leading zeros, because parse_hex64 takes no other length; the buffer has
// room for them and the NUL.
std::string hex64(uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

// Takes lower-case digits only, as hex64 writes them. Sixteen digits of four bits fill the 64 bits
// exactly, so the shift loses nothing. On failure *v may hold part of the number.
bool parse_hex64(const std::string& text, uint64_t* v) {
  if (text.size() != 16) return false;
  *v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    *v = (*v << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

bool parse_whole(const std::string& text, int64_t low, int64_t high, int64_t* v) {
  // Eighteen digits stay below 10^18, which an int64_t holds, so the loop cannot overflow before
  // the range is checked. A sign or a blank is refused as no digit.
  if (text.empty() || text.size() > 18) return false;
  *v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *v = *v * 10 + (c - '0');
  }
  return *v >= low && *v <= high;
}

// The words of a line, and the rest of it after `words` of them.
std::vector<std::string> split(const std::string& line, size_t words, std::string* rest) {
  // Callers pass one string as both `line` and `rest`, so *rest may be written only once every
  // word has been copied out. With one word asked for, "1 /srv/my data/" gives "1" and leaves
  // "/srv/my data/", blanks kept. An empty line still gives one empty word, so a caller asking for
  // one may use element 0 unchecked.
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() < words && at <= line.size()) {
    const size_t blank = line.find(' ', at);
    out.push_back(line.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
    // One past the size means that no blank was left: the loop stops and the rest is empty.
    at = blank == std::string::npos ? line.size() + 1 : blank + 1;
  }
  *rest = at <= line.size() ? line.substr(at) : std::string();
  return out;
}

// A member is a folder ("user" or "path" and three digits) and a file name
// of the company; nothing in it can name a place outside the folder it is
// put in.
bool plain_member(const std::string& member, int path_index, const std::string& prefix,
                  const std::string& company) {
  // Without a slash, find gives npos, and npos + 1 is 0: the name is then the whole member, which
  // the rebuilt member_name below cannot equal. The 8 is two characters of company, two of file
  // and ".DAT": "VNPY0101.DAT" is 4 + 8 = 12 long. The length is checked first because the
  // compares below start at positions that a shorter name may not have.
  const std::string name = member.substr(member.find('/') + 1);
  if (member != member_name(path_index, name) || name.size() != prefix.size() + 8) return false;
  if (name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(prefix.size(), company.size(), company) != 0 ||
      name.compare(name.size() - 4, 4, ".DAT") != 0) {
    return false;
  }
  // The two characters after the company, such as "FR" in VNPY01FR.DAT.
  for (char c : name.substr(prefix.size() + company.size(), 2))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

std::string ManifestFile::name() const { return member.substr(member.find('/') + 1); }

// The pointer goes into `files` and holds only until that vector is changed.
const ManifestFile* Manifest::find(const std::string& member) const {
  for (const ManifestFile& f : files)
    if (f.member == member) return &f;
  return nullptr;
}

// Index 0 gives "user/", any other its three-digit folder: 1 gives "path001/". plain_member
// compares against this result, so a change of form here makes manifests already written
// unreadable.
std::string member_name(int path_index, const std::string& file_name) {
  if (path_index == kUserFolderPath) return "user/" + file_name;
  char folder[16];
  std::snprintf(folder, sizeof folder, "path%03d/", path_index);
  return folder + file_name;
}

std::string moment_text(int32_t day, int32_t seconds) {
  char time[32];
  // 52201 seconds give 14 hours (50400), then 30 minutes (1800) and 1 second: " 14:30:01".
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  return std::string(date_to_text(day)) + time;
}

std::string manifest_text(const Manifest& m) {
  std::ostringstream s;
  s << kVersionLine << '\n';
  s << "company " << m.prefix << ' ' << m.company << '\n';
  s << "taken " << m.day << ' ' << m.seconds << ' ' << moment_text(m.day, m.seconds) << '\n';
  s << "from " << m.installation << '\n';
  for (const auto& [index, directory] : m.paths) s << "path " << index << ' ' << directory << '\n';
  for (const ManifestFile& f : m.files) {
    s << "file " << f.member << ' ' << f.path_index << ' ' << f.size << ' ' << hex64(f.checksum)
      << '\n';
  }
  std::string text = s.str();
  // The sum covers everything up to and including the newline before "end"; parse_manifest sums
  // the same bytes.
  text += "end " +
          hex64(byte_checksum(reinterpret_cast<const uint8_t*>(text.data()), text.size())) + '\n';
  return text;
}

// Empties `m` first and fills it as the lines are read, so after a failure it may hold some of
// them and must not be used.
bool parse_manifest(const std::string& text, Manifest& m, std::string& error) {
  m = Manifest{};
  // The last "end" line is the one that counts. After its newline and "end " (5 bytes) come the
  // digits and a final newline, hence size - end_at - 6 for the length of the digits; parse_hex64
  // then insists on 16, so nothing can follow the sum.
  const size_t end_at = text.rfind("\nend ");
  uint64_t sum = 0;
  if (end_at == std::string::npos || text.back() != '\n' ||
      !parse_hex64(text.substr(end_at + 5, text.size() - end_at - 6), &sum)) {
    error = "MANIFEST does not end with its checksum";
    return false;
  }
  if (sum != byte_checksum(reinterpret_cast<const uint8_t*>(text.data()), end_at + 1)) {
    error = "MANIFEST is damaged: its checksum does not match its lines";
    return false;
  }
  std::istringstream lines(text.substr(0, end_at + 1));
  std::string line;
  int number = 0;
  bool company = false, taken = false, from = false;
  // Returns false every time, so that a refusal can set the error and leave in one statement.
  auto bad = [&](const std::string& why) {
    error = "MANIFEST line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    std::string rest;
    if (number == 1) {
      if (line != kVersionLine) return bad("not a backup's manifest (\"" + line + "\")");
      continue;
    }
    const std::vector<std::string> w = split(line, 1, &rest);
    int64_t a = 0, b = 0;
    if (w[0] == "company") {
      const std::vector<std::string> v = split(rest, 2, &rest);
      if (v.size() != 2 || v[0].size() != 4 || v[1].size() != 2 || !rest.empty())
        return bad("a company is a prefix of four and a code of two characters");
      m.prefix = v[0];
      m.company = v[1];
      company = true;
    } else if (w[0] == "taken") {
      // What follows the two numbers, the moment as text, is for people to read and is not
      // compared with them.
      const std::vector<std::string> v = split(rest, 2, &rest);
      if (v.size() != 2 || !parse_whole(v[0], 0, kLastDay, &a) ||
          !parse_whole(v[1], 0, kSecondsPerDay - 1, &b))
        return bad("the moment is a day number and seconds of the day");
      m.day = static_cast<int32_t>(a);
      m.seconds = static_cast<int32_t>(b);
      taken = true;
    } else if (w[0] == "from") {
      m.installation = rest;
      from = true;
    } else if (w[0] == "path") {
      // The directory is all the rest of the line and may hold blanks. Index 0 is refused here
      // because it stands for the user folder, which has no path line.
      const std::vector<std::string> v = split(rest, 1, &rest);
      if (!parse_whole(v[0], 1, kMaxPathIndex, &a) || rest.empty() || m.paths.count(a))
        return bad("a path is an index of 1 to 255 and its directory, once each");
      m.paths[static_cast<int>(a)] = rest;
    } else if (w[0] == "file") {
      const std::vector<std::string> v = split(rest, 4, &rest);
      ManifestFile f;
      if (v.size() != 4 || !rest.empty() || !parse_whole(v[1], 0, kMaxPathIndex, &a) ||
          !parse_whole(v[2], 0, INT64_MAX / 2, &b) || !parse_hex64(v[3], &f.checksum))
        return bad("a file is its member, path index, size and checksum");
      f.member = v[0];
      f.path_index = static_cast<int>(a);
      f.size = b;
      // The name can be judged only against a known prefix and company, so a file line above the
      // company line is refused.
      if (!company || !plain_member(f.member, f.path_index, m.prefix, m.company))
        return bad("\"" + f.member + "\" is not a file of the company's folders");
      if (f.path_index != kUserFolderPath && !m.paths.count(f.path_index))
        return bad(f.member + " names path " + std::to_string(f.path_index) + ", not listed");
      if (m.find(f.member) != nullptr) return bad(f.member + " is listed twice");
      m.files.push_back(f);
    } else {
      return bad("\"" + w[0] + "\" is no item of a manifest");
    }
  }
  // Path lines are not asked for: a backup with files of the user folder alone has none.
  if (!company || !taken || !from || m.files.empty()) {
    error = "MANIFEST lacks its company, its moment, its installation or its files";
    return false;
  }
  return true;
}

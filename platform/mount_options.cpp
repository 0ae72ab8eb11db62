/*
 * Judges from the mount table whether a replaced file name is seen at once by other machines.
 * names_seen_fresh resolves the folder and reads the table; names_seen_fresh_in finds the longest
 * mount point holding that folder and decides by its type and options.
 */
#include "platform/mount_options.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A field of /proc/self/mounts writes blanks and the like as \ooo.
std::string unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash, so /a\040b becomes "/a b" while a cut-off escape
    // stays as written.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool inside(const std::string& path, const std::string& mount) {
  if (mount == "/") return true;
  // The prefix must end at a path boundary: /mnt/data holds /mnt/data/x but not /mnt/database.
  return path.compare(0, mount.size(), mount) == 0 &&
         (path.size() == mount.size() || path[mount.size()] == '/');
}

bool has_option(const std::string& options, const std::string& wanted) {
  std::istringstream in(options);
  std::string option;
  while (std::getline(in, option, ','))
    if (option == wanted) return true;
  return false;
}

}  // namespace

bool names_seen_fresh_in(const std::string& mounts, const std::string& path,
                         std::string* mount_point) {
  std::istringstream lines(mounts);
  std::string line;
  std::string best;
  std::string best_type;
  std::string best_options;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mount, type, options;
    if (!(fields >> device >> mount >> type >> options)) continue;
    mount = unescaped(mount);
    // The last of equally long mounts is the one on top.
    if (inside(path, mount) && mount.size() >= best.size()) {
      best = mount;
      best_type = type;
      best_options = options;
    }
  }
  if (mount_point != nullptr) *mount_point = best;
  // The prefix covers both nfs and nfs4. When no mount matched, the type is empty and the answer
  // is true.
  if (best_type.compare(0, 3, "nfs") != 0) return true;
  return has_option(best_options, "lookupcache=none");
}

bool names_seen_fresh(const std::string& path, std::string* mount_point) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  const std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
  // Symbolic links are resolved, so the mount is that of the real folder; if that fails, the
  // absolute path serves.
  if (!ec) folder = real;
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  return names_seen_fresh_in(text.str(), folder.string(), mount_point);
}

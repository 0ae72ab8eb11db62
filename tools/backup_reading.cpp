/*
 * Reads a backup's archive in two passes over the same file, each through walk_members. The first
 * finds the manifest, which stands last, and so goes through the whole archive; the second writes
 * the members out and holds each against that manifest. verify_backup runs both into a scratch
 * folder, adds a path table and checks the resulting tree as a company's data. Failures travel up
 * as false and a text in `error`, and verify_backup turns them into a message and a return of 1.
 */
#include "tools/backup_reading.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "platform/raw_files.h"
#include "records/restore_journal.h"
#include "services/byte_checksum.h"
#include "tools/backup_archive.h"
#include "tools/company_copy.h"

namespace {

namespace fs = std::filesystem;

// Bounds the memory used whatever a member's size, and keeps each count within the int that
// raw_write takes.
constexpr size_t kChunk = size_t{1} << 20;
// A manifest lists a few dozen files.
constexpr int64_t kMostManifestBytes = int64_t{1} << 20;

std::string system_text(int e) { return std::generic_category().message(e); }

// EBADMSG is a fault in the archive itself, which the reader describes; any other value is a
// system error. The reader must be the one that failed, since the text comes from it.
std::string archive_error(const ArchiveReader& r, int e, const std::string& path) {
  if (e == EBADMSG) return path + ": " + r.problem();
  return path + ": cannot be read (" + system_text(e) + ")";
}

// Opens the archive and hands every member to `visit`, which answers false
// (with `error`) to stop; false with `error` when the archive is damaged.
bool walk_members(const std::string& path,
                  const std::function<bool(ArchiveReader&, const ArchiveMember&)>& visit,
                  std::string& error) {
  ArchiveReader r;
  int e = r.open(path);
  if (e != 0) {
    error = path + ": cannot be opened (" + system_text(e) + ")";
    return false;
  }
  for (;;) {
    ArchiveMember m;
    bool end = false;
    // Skips whatever the visitor left unread, so a visitor need not read its member. The end is
    // reported only after the archive has been checked to stop there, so a true result covers the
    // archive's form to its last byte.
    e = r.next(&m, &end);
    if (e != 0) {
      error = archive_error(r, e, path);
      return false;
    }
    if (end) return true;
    // The visitor has set `error` already; it must not be overwritten here.
    if (!visit(r, m)) return false;
  }
}

}  // namespace

bool read_backup_manifest(const std::string& path, Manifest& manifest, std::string& error) {
  std::string text, last;
  bool found = false;
  const bool whole = walk_members(
      path,
      [&](ArchiveReader& r, const ArchiveMember& m) {
        if (found) {
          error = path + ": " + m.name + " follows the manifest, which ends a backup";
          return false;
        }
        last = m.name;
        if (m.name != kManifestMember) return true;
        // Checked before the resize: the size comes from the header, which can announce up to 8
        // GiB, and all of it would be allocated.
        if (m.size > kMostManifestBytes) {
          error = path + ": its MANIFEST is " + std::to_string(m.size) + " bytes, too long for one";
          return false;
        }
        text.resize(static_cast<size_t>(m.size));
        size_t got = 0;
        int e = r.read(reinterpret_cast<uint8_t*>(text.data()), text.size(), &got);
        // The manifest is wanted in one read, so a short count is taken as a failure.
        if (e == 0 && got != text.size()) e = EIO;
        if (e != 0) {
          error = archive_error(r, e, path);
          return false;
        }
        // The walk goes on after the manifest, so that a further member or a bad end of the
        // archive is still found.
        found = true;
        return true;
      },
      error);
  if (!whole) return false;
  if (!found) {
    error = path + ": the archive has no MANIFEST" +
            (last.empty() ? std::string(" and no files") : ", its last member is " + last);
    return false;
  }
  // Parsed only after the whole walk, so that a cut-off archive is reported as that and not as a
  // bad manifest.
  if (!parse_manifest(text, manifest, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Stops at the first fault and removes nothing: files written so far, the damaged one included,
// stay where `place` put them, and clearing them away is the caller's part.
bool extract_backup(const std::string& path, const Manifest& manifest,
                    const std::function<std::string(const ManifestFile&)>& place,
                    std::string& error) {
  std::set<std::string> seen;
  std::vector<uint8_t> buffer(kChunk);
  const bool whole = walk_members(
      path,
      [&](ArchiveReader& r, const ArchiveMember& m) {
        if (m.name == kManifestMember) return true;
        // These three checks come before `place` is called, so a member that is unlisted, repeated
        // or of the wrong size never opens a file.
        const ManifestFile* listed = manifest.find(m.name);
        if (listed == nullptr) {
          error = path + ": the archive holds " + m.name + ", which its manifest does not list";
          return false;
        }
        if (!seen.insert(m.name).second) {
          error = path + ": " + m.name + " is in the archive twice";
          return false;
        }
        if (m.size != listed->size) {
          error = path + ": " + m.name + " holds " + std::to_string(m.size) +
                  " bytes, its manifest says " + std::to_string(listed->size);
          return false;
        }
        const std::string to = place(*listed);
        int file = -1;
        int e = raw_open(to.c_str(), true, &file);
        // An older file at this place is emptied, or its tail would remain behind shorter new
        // contents.
        if (e == 0) e = raw_truncate(file, 0);
        ByteChecksum sum;
        int64_t at = 0;
        while (e == 0) {
          size_t got = 0;
          e = r.read(buffer.data(), buffer.size(), &got);
          // A failed read returns from here because the fault is the archive's; open, write and
          // sync errors leave the loop in `e` and are reported against the file being written.
          if (e != 0) {
            if (file >= 0) raw_close(file);
            error = archive_error(r, e, path);
            return false;
          }
          if (got == 0) break;
          // Sums the bytes as they come from the archive; the written file is not read back.
          sum.add(buffer.data(), got);
          int count = 0;
          e = raw_write(file, at, buffer.data(), static_cast<int>(got), &count);
          if (e == 0 && count != static_cast<int>(got)) e = EIO;
          at += static_cast<int64_t>(got);
        }
        // Synced before the close, as the handle is needed for it. The error waits until the file
        // is closed, so that no way out leaves it open.
        if (e == 0) e = durable_file(file);
        if (file >= 0) raw_close(file);
        if (e != 0) {
          error = to + ": cannot be written (" + system_text(e) + ")";
          return false;
        }
        if (sum.value() != listed->checksum) {
          error =
              path + ": " + m.name + " is damaged: its bytes do not match the manifest's checksum";
          return false;
        }
        return true;
      },
      error);
  if (!whole) return false;
  // The walk showed that each member is listed; this shows the reverse, that each listed file was
  // there.
  for (const ManifestFile& f : manifest.files) {
    if (!seen.count(f.member)) {
      error = path + ": " + f.member + " is in the manifest but not in the archive";
      return false;
    }
  }
  return true;
}

int verify_backup(const std::string& path, const std::string& scratch, std::ostream& out,
                  std::ostream& err) {
  Manifest manifest;
  std::string error;
  if (!read_backup_manifest(path, manifest, error)) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  std::error_code fe;
  const fs::path base = scratch.empty() ? fs::temp_directory_path(fe) : fs::path(scratch);
  const std::string made = make_unique_folder(base.string(), "vnverify-", error);
  if (made.empty()) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  const fs::path root = made;
  // Takes the scratch folder away on every return below, success or not. The error_code form of
  // remove_all is used so that a failed removal does not throw out of a destructor.
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } remove{root};
  // A set, since many files may share a folder while the path table needs each index once.
  std::set<int> indexes;
  fs::create_directories(root / "user", fe);
  for (const ManifestFile& f : manifest.files) {
    if (f.path_index == kUserFolderPath) continue;
    indexes.insert(f.path_index);
    // "path001/VNPY0101.DAT" gives the folder "path001". extract_backup makes no folders, so they
    // must all be there before it runs.
    fs::create_directories(root / f.member.substr(0, f.member.find('/')), fe);
  }
  if (fe) {
    err << "vndata: the scratch folder " << root.string() << " cannot be made (" << fe.message()
        << ")\n";
    return 1;
  }
  // Files keep their member names below the root. The path table is written only when the
  // extraction succeeded, and the tree needs it before check_tree looks at it.
  const bool whole =
      extract_backup(
          path, manifest, [&](const ManifestFile& f) { return (root / f.member).string(); },
          error) &&
      write_tree_path_table(root.string(), indexes, error);
  if (!whole) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  std::string report;
  const int problems = check_tree(root.string(), manifest.company, report);
  const std::string when = moment_text(manifest.day, manifest.seconds);
  if (problems != 0) {
    err << "vndata: " << path << ": company " << manifest.company << " as it stood at " << when
        << " fails vndata check (" << problems << (problems == 1 ? " problem" : " problems")
        << "):\n"
        << report;
    return 1;
  }
  int64_t bytes = 0;
  // The manifest's sizes can stand for the real ones here, as the extraction has compared each
  // with its member.
  for (const ManifestFile& f : manifest.files) bytes += f.size;
  out << path << ": company " << manifest.company << " as it stood at " << when << ", from "
      << manifest.installation << ": " << manifest.files.size() << " files, " << bytes
      << " bytes, whole, and vndata check finds no problems\n";
  return 0;
}

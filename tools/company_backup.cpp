/*
 * Writes the files of one company, as they all stood at one moment, into a single archive while
 * stations may go on changing them. backup_company opens the files at the moment, copies them
 * afterwards into a work folder, and then takes back in the copies what the stations changed
 * meanwhile, using the before-images they handed over. From then on it uses the work folder
 * instead of the live files: a side process checks it while the archive is written from it. The
 * archive grows under a ".partial" name and gets its own name only when both have succeeded. Work
 * holds the open files and the temporary names and clears them at every return.
 */
#include "tools/company_backup.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "payroll/change_log.h"
#include "platform/folder_entries.h"
#include "platform/raw_files.h"
#include "platform/side_process.h"
#include "records/backup_control.h"
#include "records/journal.h"
#include "records/restore_journal.h"
#include "services/byte_checksum.h"
#include "services/system_state.h"
#include "tools/backup_archive.h"
#include "tools/backup_manifest.h"
#include "tools/company_copy.h"
#include "tools/company_files.h"
#include "tools/company_restore.h"
#include "tools/framework_file.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "VNPY";
// Files are read in pieces of this size, so memory stays bounded however large a data file is.
constexpr size_t kChunk = size_t{1} << 20;
// The check's answer is its process's exit status: a count up to this.
constexpr int kMostProblemsTold = 250;

std::string system_text(int e) { return std::generic_category().message(e); }

// One file of the company as the backup found it at its moment.
struct Source {
  CompanyFile file;
  // Opened at the moment and kept open until the check for replaced files; -1 while closed, which
  // the destructor of Work relies on.
  int raw = -1;
  // The size at the moment. Copying and undoing both keep to it, so that what was appended later
  // stays out.
  int64_t size = 0;
  FileIdentity identity;
  std::vector<uint8_t> bytes;  // the catalogue, data set and layouts, read at the moment
  int copy = -1;               // the copy in the work folder
};

struct Work {
  std::string folder;
  std::string partial;
  std::vector<Source> sources;
  // Set once the archive has its final name; until then the destructor removes the partial
  // archive.
  bool keep = false;
  // The files are closed before their folder is removed. The work folder goes after a success as
  // well, and errors are dropped, since the outcome has been told by then.
  ~Work() {
    for (Source& s : sources) {
      if (s.raw >= 0) raw_close(s.raw);
      if (s.copy >= 0) raw_close(s.copy);
    }
    std::error_code e;
    if (!folder.empty()) fs::remove_all(folder, e);
    if (!keep && !partial.empty()) fs::remove(partial, e);
  }
};

// Two spellings of one folder match, as identities are compared and not names. A folder that
// cannot be found matches nothing.
bool same_folder(const fs::path& a, const std::string& b) {
  FileIdentity x, y;
  return name_identity(a.c_str(), &x) == 0 && name_identity(b.c_str(), &y) == 0 && x == y;
}

// The archive never goes where the installation keeps its own files, and a
// link in its place is not followed.
bool destination_sound(const fs::path& archive, const std::string& dir,
                       const std::map<int, std::string>& folders, std::string& error) {
  std::error_code e;
  // symlink_status looks at the link itself; fs::status would follow it and the test below would
  // never see one. An archive that does not exist yet passes both tests.
  const fs::file_status status = fs::symlink_status(archive, e);
  if (fs::is_symlink(status)) {
    error = archive.string() + " is a link; name the archive's own place";
    return false;
  }
  // An existing plain file is accepted: the rename at the end of the backup replaces it.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    error = archive.string() + " is not a file; name the archive to write, such as " +
            (archive / "payroll.tar").string();
    return false;
  }
  const fs::path parent = archive.parent_path();
  if (!fs::is_directory(parent, e)) {
    error = "the folder " + parent.string() + " of the archive does not exist";
    return false;
  }
  std::vector<std::string> own = {dir + "/user", dir + "/files", dir + "/progs"};
  for (const auto& [index, folder] : folders) own.push_back(folder);
  for (const std::string& folder : own) {
    if (same_folder(parent, folder)) {
      error = archive.string() + " lies in " + folder +
              ", which holds the installation's own files; write the backup elsewhere";
      return false;
    }
  }
  return true;
}

// Copies the file up to its size at the moment and leaves the copy open in s.copy, where
// undo_since_moment writes next. `error` must come in empty, as a message already there is kept.
int copy_file_bytes(Source& s, const std::string& to, std::string& error) {
  int e = raw_open(to.c_str(), true, &s.copy);
  if (e == 0) e = raw_truncate(s.copy, 0);
  std::vector<uint8_t> buffer(std::min<size_t>(kChunk, static_cast<size_t>(s.size) + 1));
  for (int64_t at = 0; e == 0 && at < s.size;) {
    const int n = static_cast<int>(std::min<int64_t>(s.size - at, buffer.size()));
    int count = 0;
    e = raw_read(s.raw, at, buffer.data(), n, &count);
    if (e != 0) {
      error = s.file.path + ": cannot be read (" + system_text(e) + ")";
      return e;
    }
    // A file is never cut shorter than at the moment; what is missing reads
    // as zeros and is taken for damage by the check.
    std::fill(buffer.begin() + count, buffer.begin() + n, 0);
    int written = 0;
    e = raw_write(s.copy, at, buffer.data(), n, &written);
    if (e == 0 && written != n) e = EIO;
    at += n;
  }
  if (e != 0 && error.empty()) error = to + ": cannot be written (" + system_text(e) + ")";
  return e;
}

// Puts the first before-image of every byte that the stations handed since
// the moment back into the copies: the side file's records from the last
// to the first, each range cut to the file's size at the moment.
int undo_since_moment(OnlineBackup& online, std::vector<Source>& sources, std::string& error) {
  // To be called when all copies are finished: a list made earlier would lack the changes that
  // stations made during the copying.
  std::vector<std::pair<int64_t, uint32_t>> records;
  int64_t where = 0;
  int e = online.list_records(&records, &where);
  const std::string side = std::string(user_dir()) + side_file_name(online.slot());
  if (e != 0) {
    error = side + (e == EBADMSG ? ": damaged at byte " + std::to_string(where)
                                 : ": cannot be read (" + system_text(e) + ")");
    return e;
  }
  // Stations name a file by the path they opened; the file is told by what
  // that path names, so that another spelling of it is still found, and a
  // file put in its place since is not taken for it.
  std::map<std::string, int> of_path;
  // The answer for each path is kept, a -1 too, so a path that many records name is looked up
  // once. Only catalogued files are matched, because the others have no copy to mend: their bytes
  // were read at the moment.
  auto source_of = [&](const std::string& path) {
    auto it = of_path.find(path);
    if (it != of_path.end()) return it->second;
    int found = -1;
    FileIdentity id;
    if (name_identity(path.c_str(), &id) == 0) {
      for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].file.catalogued && sources[i].identity == id) found = static_cast<int>(i);
    }
    of_path[path] = found;
    return found;
  };
  CapturedBatch batch;
  // The oldest image must be written last. If a byte was 5 at the moment and then became 7 and 9,
  // the records hold 5 and 7; going backward writes 7, then 5, and 5 stays.
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    e = online.read_record(r->first, r->second, &batch);
    if (e != 0) {
      error = side + ": the record at byte " + std::to_string(r->first) + " is damaged";
      return e;
    }
    for (const CapturedRange& range : batch.ranges) {
      const int i = source_of(batch.files[static_cast<size_t>(range.file)].path);
      if (i < 0) continue;
      Source& s = sources[static_cast<size_t>(i)];
      // Bytes beyond the size at the moment were not there then. With a size of 1000, a range of
      // 20 bytes at 990 is cut to 10, and one at 1000 is left out.
      if (range.offset >= s.size) continue;
      const int n = static_cast<int>(
          std::min<int64_t>(static_cast<int64_t>(range.bytes.size()), s.size - range.offset));
      int written = 0;
      e = raw_write(s.copy, range.offset, range.bytes.data(), n, &written);
      if (e == 0 && written != n) e = EIO;
      if (e != 0) {
        error = s.file.name + ": its copy cannot be written (" + system_text(e) + ")";
        return e;
      }
    }
  }
  return 0;
}

// Adds one file of the work folder to the archive and fills `listed` for the manifest, except for
// path_index, which the caller sets.
int write_member(ArchiveWriter& w, const std::string& member, const std::string& path,
                 int64_t modified, ManifestFile& listed, std::string& error) {
  int file = -1;
  int e = raw_open_reading(path.c_str(), &file);
  int64_t size = 0;
  if (e == 0) e = raw_size(file, &size);
  if (e == 0) e = w.begin_member(member, size, modified);
  ByteChecksum sum;
  std::vector<uint8_t> buffer(kChunk);
  for (int64_t at = 0; e == 0 && at < size;) {
    const int n = static_cast<int>(std::min<int64_t>(size - at, kChunk));
    int count = 0;
    e = raw_read(file, at, buffer.data(), n, &count);
    // The size was given to begin_member before the bytes, so a file that turns out shorter cannot
    // be finished as a member.
    if (e == 0 && count != n) e = EIO;
    if (e == 0) {
      // The checksum is taken from the same buffer that goes into the archive, so it tells of the
      // bytes written.
      sum.add(buffer.data(), static_cast<size_t>(n));
      e = w.add(buffer.data(), static_cast<size_t>(n));
    }
    at += n;
  }
  if (e == 0) e = w.end_member();
  if (file >= 0) raw_close(file);
  if (e != 0) {
    error = "the archive cannot be written (" + system_text(e) + ")";
    return e;
  }
  listed.member = member;
  listed.size = size;
  listed.checksum = sum.value();
  return 0;
}

int64_t seconds_since_1970(int32_t day, int32_t seconds) {
  // Day 25568 is 1 January 1970.
  return (int64_t{day} - 25568) * 86400 + seconds;
}

}  // namespace

int backup_company(const std::string& dir_given, const std::string& archive_given,
                   const BackupOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code fe;
  const std::string dir = fs::absolute(dir_given, fe).lexically_normal().string();
  const fs::path archive = fs::absolute(archive_given, fe).lexically_normal();
  const std::string& company = options.company;
  use_installation_user_folder(dir);
  std::string error;
  // Comes before the listing, so that the files are listed only after a restore still to be
  // finished is done with.
  if (!finish_company_restore(company, error)) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  std::vector<CompanyFile> files;
  std::map<int, std::string> folders;
  if (!list_company_files(dir, company, files, folders, error) ||
      !destination_sound(archive, dir, folders, error)) {
    err << "vndata: " << error << '\n';
    return 1;
  }

  // Both temporary names lie beside the archive, which lets the final rename stay within one
  // folder. Work is declared ahead of the backup, the side process and the writer, so it is
  // destroyed after them.
  Work work;
  work.folder = archive.string() + ".work";
  work.partial = archive.string() + ".partial";
  // Clears what a run with the same archive name may have left when it was cut off.
  fs::remove_all(work.folder, fe);
  fs::remove(work.partial, fe);
  std::set<int> indexes;
  for (const CompanyFile& f : files) {
    Source s;
    s.file = f;
    work.sources.push_back(s);
    if (f.catalogued) indexes.insert(f.path_index);
  }
  fs::create_directories(work.folder + "/user", fe);
  for (int index : indexes) fs::create_directories(work.folder + "/" + member_name(index, ""), fe);
  if (fe) {
    err << "vndata: the work folder " << work.folder << " cannot be made (" << fe.message()
        << ")\n";
    return 1;
  }

  OnlineBackup online;
  int e = online.start(user_dir(), kPrefix, company);
  if (e != 0) {
    err << "vndata: "
        << (e == EBUSY ? std::to_string(kBackupSlots) +
                             " backups are running already; try again "
                             "when one has ended"
                       : std::string(user_dir()) + kBackupControlName + " cannot be used (" +
                             system_text(e) + ")")
        << '\n';
    return 1;
  }
  ChangeLogStamp moment;
  // Runs inside take_moment, under its time limit, so it does just what has to happen at the
  // moment: stamp, open, measure, and read the uncatalogued files. The long copying waits until
  // afterwards. It puts its own message into `error`; when that is empty, the failure lay in the
  // control file.
  const auto at_moment = [&]() -> int {
    int count = 0;
    // Before anything is measured or read, or the sizes and bytes below would be those of units
    // not yet put back.
    if (const int rc = recover_journals(&count); rc != 0) {
      error = "the stations' journals in " + std::string(user_dir()) +
              " cannot be put back (error " + std::to_string(rc) + ")";
      return EIO;
    }
    moment = change_log_stamp();
    for (Source& s : work.sources) {
      int rc = raw_open_reading(s.file.path.c_str(), &s.raw);
      if (rc == 0) rc = raw_size(s.raw, &s.size);
      if (rc == 0) rc = raw_identity(s.raw, &s.identity);
      // These files are read whole right now, because undo_since_moment mends catalogued files
      // only and a later reading could show later contents.
      if (rc == 0 && !s.file.catalogued) {
        s.bytes.resize(static_cast<size_t>(s.size));
        int count = 0;
        rc = raw_read(s.raw, 0, s.bytes.data(), static_cast<int>(s.size), &count);
        if (rc == 0 && count != s.size) rc = EIO;
      }
      if (rc != 0) {
        error = s.file.path + ": cannot be read (" + system_text(rc) + ")";
        return rc;
      }
    }
    return 0;
  };
  e = online.take_moment(at_moment, options.moment_hold_ms, options.moment_limit_ms);
  if (e != 0) {
    if (e == ETIMEDOUT) {
      error = "no moment between units came in " + std::to_string(options.moment_limit_ms / 1000) +
              " seconds: a station's unit held the files all that time";
    } else if (error.empty()) {
      error =
          std::string(user_dir()) + kBackupControlName + " cannot be used (" + system_text(e) + ")";
    }
    err << "vndata: " << error << "; no backup was written\n";
    return 1;
  }

  // A hook between the moment and the copying: changes made to the catalogued files here must not
  // show in the backup.
  if (options.after_moment) options.after_moment();
  for (Source& s : work.sources) {
    if (!s.file.catalogued) continue;
    if (copy_file_bytes(s, work.folder + "/" + member_of(s.file), error) != 0) {
      err << "vndata: " << error << "; no backup was written\n";
      return 1;
    }
  }
  if (undo_since_moment(online, work.sources, error) != 0) {
    err << "vndata: " << error << "; no backup was written\n";
    return 1;
  }
  int station_error = 0;
  // Asked after the undoing: a change that a station could not hand over has no before-image, so
  // the copy would keep it unnoticed. A failure of the question itself counts the same and is told
  // as EIO.
  if (online.station_error(&station_error) != 0 || station_error != 0) {
    err << "vndata: a station could not hand its changes to the backup ("
        << system_text(station_error != 0 ? station_error : EIO)
        << "), so the copy cannot be made whole; no backup was written\n";
    return 1;
  }
  for (Source& s : work.sources) {
    FileIdentity now;
    // The before-images were matched by the identity of the file at the moment; changes to a file
    // put in its place are not matched. The old file is still open here, so its identity cannot
    // have passed to a new one.
    if (name_identity(s.file.path.c_str(), &now) != 0 || !(now == s.identity)) {
      err << "vndata: " << s.file.path
          << " was replaced while the backup ran (vndata rebuild?); no backup was written, take "
             "it again\n";
      return 1;
    }
    raw_close(s.raw);
    // Set to -1 so that the destructor of Work does not close the same number a second time.
    s.raw = -1;
    if (s.copy >= 0) raw_close(s.copy);
    s.copy = -1;
  }
  // Nothing below needs the before-images any more, so the backup ends here and not after the long
  // check and writing.
  online.end();

  // Written from the bytes held since the moment, not from the live files, which may have changed.
  for (const Source& s : work.sources) {
    if (s.file.catalogued) continue;
    if (!write_bytes(work.folder + "/" + member_of(s.file), s.bytes, error)) {
      err << "vndata: " << error << "; no backup was written\n";
      return 1;
    }
  }
  // Has to be in place before check_tree starts on the work folder.
  if (!write_tree_path_table(work.folder, indexes, error)) {
    err << "vndata: " << error << "; no backup was written\n";
    return 1;
  }
  const std::string when = moment_text(moment.day, moment.seconds);
  // The check runs beside the writing of the archive; the archive is put in
  // its place only when the check has found nothing.
  const std::string report_path = work.folder + "/CHECK.TXT";
  SideProcess checking;
  // The check runs in a process of its own and cannot hand back its text in memory, so the report
  // goes through a file in the work folder.
  e = !options.check ? 0 : checking.start([&] {
    std::string report;
    const int problems = check_tree(work.folder, company, report);
    std::string ignored;
    write_bytes(report_path, std::vector<uint8_t>(report.begin(), report.end()), ignored);
    // An exit status keeps eight bits: 256 problems would come back as 0 and pass for none, so the
    // count stops at 250.
    return std::min(problems, kMostProblemsTold);
  });
  if (e != 0) {
    err << "vndata: the check of the copy cannot be started (" << system_text(e)
        << "); no backup was written\n";
    return 1;
  }
  const auto checked = [&]() {
    const int problems = options.check ? checking.wait() : 0;
    if (problems == 0) return true;
    std::vector<uint8_t> report;
    std::string ignored;
    // If the report cannot be read, the refusal still stands and shows the count alone.
    read_bytes(report_path, report, ignored);
    err << "vndata: the copy of company " << company << " as it stood at " << when
        << " fails vndata check (";
    if (problems < 0) {
      err << "the check did not end";
    } else {
      err << problems << (problems == kMostProblemsTold ? " or more" : "")
          << (problems == 1 ? " problem" : " problems");
    }
    err << "); no backup was written:\n" << std::string(report.begin(), report.end());
    return false;
  };

  Manifest manifest;
  manifest.prefix = kPrefix;
  manifest.company = company;
  manifest.day = moment.day;
  manifest.seconds = moment.seconds;
  manifest.installation = dir;
  for (int index : indexes) manifest.paths[index] = folders[index];
  ArchiveWriter writer;
  e = writer.create(work.partial);
  if (e != 0) {
    err << "vndata: " << work.partial << " cannot be written (" << system_text(e) << ")\n";
    return 1;
  }
  const int64_t modified = seconds_since_1970(moment.day, moment.seconds);
  int64_t bytes = 0;
  for (const Source& s : work.sources) {
    ManifestFile listed;
    listed.path_index = s.file.path_index;
    const std::string member = member_of(s.file);
    // Taken from the work folder, so the archive holds the same copies that the check reads.
    if (write_member(writer, member, work.folder + "/" + member, modified, listed, error) != 0) {
      err << "vndata: " << work.partial << ": " << error << '\n';
      return 1;
    }
    bytes += listed.size;
    manifest.files.push_back(listed);
  }
  // The manifest comes last because the sizes and checksums it lists are known only when the other
  // members are written.
  const std::string text = manifest_text(manifest);
  e = writer.begin_member(kManifestMember, static_cast<int64_t>(text.size()), modified);
  if (e == 0) e = writer.add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (e == 0) e = writer.end_member();
  if (e == 0) e = writer.finish();
  writer.close();
  // Asked before `e` is looked at, so the side process is waited for even when the archive could
  // not be written, and a failed check is told first.
  if (!checked()) return 1;
  if (e == 0) e = folder_rename(work.partial.c_str(), archive.c_str());
  // If this step fails the backup is reported as failed although the archive already has its name;
  // the destructor then finds no partial file to remove.
  if (e == 0) e = durable_folder(archive.parent_path().string());
  if (e != 0) {
    err << "vndata: " << archive.string() << " cannot be written (" << system_text(e) << ")\n";
    return 1;
  }
  work.keep = true;
  // The byte count is that of the company's files, without the manifest.
  out << "company " << company << " as it stood at " << when << ": " << work.sources.size()
      << " files, " << bytes << " bytes, backed up in " << archive.string() << '\n';
  return 0;
}

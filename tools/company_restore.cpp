#include "tools/company_restore.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "payroll/change_log.h"
#include "payroll/change_log_entry.h"
#include "platform/dos_files.h"
#include "platform/folder_entries.h"
#include "platform/mount_options.h"
#include "platform/raw_files.h"
#include "records/damage_mark.h"
#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/log_file.h"
#include "records/path_table.h"
#include "records/restore_journal.h"
#include "services/big_endian.h"
#include "services/system_state.h"
#include "tools/backup_reading.h"
#include "tools/catalogue_compiler.h"
#include "tools/change_log_tool.h"
#include "tools/company_copy.h"
#include "tools/company_files.h"
#include "tools/framework_file.h"

namespace {

namespace fs = std::filesystem;

std::string system_text(int e) { return std::generic_category().message(e); }

// Raw opens that hold each file as an exclusive open would: no station can
// open it while they stand, and the locks go with the process.
class HeldFiles {
 public:
  ~HeldFiles() {
    for (int f : files_) raw_close(f);
  }
  // 0, EAGAIN when a station has the file open, or another errno.
  int hold(const std::string& path) {
    int file = -1;
    int e = raw_open(path.c_str(), false, &file);
    if (e != 0) return e;
    e = raw_lock(file, kDosShareLockOffset);
    if (e != 0) {
      raw_close(file);
      return e;
    }
    files_.push_back(file);
    return 0;
  }

 private:
  std::vector<int> files_;
};

struct Removed {
  std::vector<fs::path> folders;
  ~Removed() {
    std::error_code e;
    for (const fs::path& f : folders) fs::remove_all(f, e);
  }
};

// Appends `entry` to the log at `path` (records of `length` bytes), as the
// record layer appends: each record's checksum follows from the one before,
// and the header counts every record. Only for a file no one else has.
bool append_log_entry(const std::string& path, int length, const ChangeLogEntry& entry,
                      std::string& error) {
  int file = -1;
  int e = raw_open(path.c_str(), false, &file);
  uint8_t head[kHeaderSize] = {};
  int count = 0;
  if (e == 0) e = raw_read(file, 0, head, kHeaderSize, &count);
  if (e == 0 && count != kHeaderSize) e = EIO;
  DataFileHeader h = decode_header(head);
  if (e == 0 && (h.highest_record < 0 || h.record_count != h.highest_record ||
                 h.capacity != h.highest_record || h.next_free != h.highest_record + 1)) {
    e = EBADMSG;
  }
  uint64_t sum = kLogChecksumStart;
  std::vector<uint8_t> record(static_cast<size_t>(length));
  if (e == 0 && h.highest_record > 0) {
    e = raw_read(file, int64_t{h.highest_record} * length, record.data(), length, &count);
    if (e == 0 && count != length) e = EIO;
    sum = get_be64(record.data() + length - kLogChecksumSize);
  }
  std::vector<uint8_t> records;
  encode_change_log_entry(entry, records);
  const size_t n = records.size() / kChangeLogRecordSize;
  if (length != kChangeLogRecordSize) e = EBADMSG;
  for (size_t i = 0; e == 0 && i < n; ++i) {
    uint8_t* r = records.data() + i * kChangeLogRecordSize;
    sum = log_checksum(sum, r, length);
    put_be64(r + length - kLogChecksumSize, sum);
    ++h.highest_record;
    e = raw_write(file, int64_t{h.highest_record} * length, r, length, &count);
    if (e == 0 && count != length) e = EIO;
  }
  h.record_count = h.capacity = h.highest_record;
  h.next_free = h.highest_record + 1;
  encode_header(h, head);
  if (e == 0) e = raw_write(file, 0, head, kHeaderSize, &count);
  if (e == 0 && count != kHeaderSize) e = EIO;
  if (e == 0) e = durable_file(file);
  if (file >= 0) raw_close(file);
  if (e != 0) {
    error = path + ": the restore's entry cannot be added to the change log (" +
            (e == EBADMSG ? std::string("its header cannot be right") : system_text(e)) + ")";
    return false;
  }
  return true;
}

bool exists(const std::string& path) {
  FileIdentity id;
  return name_identity(path.c_str(), &id) == 0;
}

}  // namespace

bool finish_company_restore(const std::string& company, std::string& error) {
  std::string failed;
  const int e = finish_restore(user_dir(), "VNPY", company, &failed);
  if (e == 0) return true;
  if (e == EBUSY) {
    error = "a restore of company " + company + " is under way; wait until it has ended";
  } else if (e == EBADMSG) {
    error = failed + " is damaged, so a restore of company " + company +
            " may be half done; restore the backup again";
  } else {
    error = "the restore of company " + company +
            " that was under way cannot be finished: " + failed + " (" + system_text(e) + ")";
  }
  return false;
}

int restore_company(const std::string& archive_given, const std::string& dir_given,
                    const RestoreOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code fe;
  const std::string dir = fs::absolute(dir_given, fe).lexically_normal().string();
  const std::string archive = fs::absolute(archive_given, fe).lexically_normal().string();
  std::string error;
  Manifest m;
  if (!read_backup_manifest(archive, m, error)) {
    err << "vndata: " << error << "; nothing was replaced\n";
    return 1;
  }
  const std::string& company = m.company;
  if (!options.company.empty() && options.company != company) {
    err << "vndata: " << archive << " is a backup of company " << company << ", not of company "
        << options.company << "; nothing was replaced\n";
    return 1;
  }
  use_installation_user_folder(dir);
  const std::string user = user_dir();
  std::string failed;
  const int unfinished = finish_restore(user, m.prefix, company, &failed);
  // A damaged journal of an earlier restore is replaced by this one's.
  if (unfinished != 0 && unfinished != EBADMSG && !finish_company_restore(company, error)) {
    err << "vndata: " << error << "; nothing was replaced\n";
    return 1;
  }
  std::map<int, std::string> folders;
  if (!read_path_table(dir, folders, error)) {
    err << "vndata: " << error << "; nothing was replaced\n";
    return 1;
  }

  // Where each file goes, and the folder beside it where it waits.
  struct Placed {
    const ManifestFile* file;
    std::string target;
    std::string staged;
  };
  std::vector<Placed> placed;
  std::map<std::string, std::string> staging;  // target folder -> staging folder
  Removed removed;
  for (const ManifestFile& f : m.files) {
    std::string folder = user;
    if (f.path_index != kUserFolderPath) {
      auto it = folders.find(f.path_index);
      if (it == folders.end() || it->second.empty()) {
        const auto was = m.paths.find(f.path_index);
        err << "vndata: the path table of " << dir << " has no directory for path " << f.path_index
            << ", where the backup's " << f.name() << " lay ("
            << (was == m.paths.end() ? std::string("?") : was->second)
            << "); nothing was replaced\n";
        return 1;
      }
      folder = it->second;
    }
    if (!staging.count(folder)) {
      const std::string s = folder + m.prefix + company + ".RST";
      fs::remove_all(s, fe);
      fs::create_directories(s, fe);
      if (fe) {
        err << "vndata: " << s << " cannot be made (" << fe.message()
            << "); nothing was replaced\n";
        return 1;
      }
      staging[folder] = s;
      removed.folders.push_back(s);
    }
    placed.push_back({&f, folder + f.name(), staging[folder] + "/" + f.name()});
  }
  // Another machine must open a restored file by its name, never the one
  // it replaced that its NFS client still remembers under that name.
  for (const auto& [folder, s] : staging) {
    std::string mount;
    if (!names_seen_fresh(folder, &mount)) {
      err << "vndata: " << folder << " lies on the NFS mount " << mount
          << " without lookupcache=none, where other machines could go on opening the files a "
             "restore replaces; mount it with lookupcache=none; nothing was replaced\n";
      return 1;
    }
  }
  std::map<std::string, std::string> staged_of;
  for (const Placed& p : placed) staged_of[p.file->member] = p.staged;
  if (!extract_backup(
          archive, m, [&](const ManifestFile& f) { return staged_of[f.member]; }, error)) {
    err << "vndata: " << error << "; nothing was replaced\n";
    return 1;
  }

  // The restored files are the stations' to use as the files they replace
  // were (a new one as the path table is): owner, group, permissions.
  for (const Placed& p : placed) {
    const bool replaces = exists(p.target);
    const std::string model = replaces ? p.target : user + kPathTableName;
    int file = -1;
    if (raw_open(p.staged.c_str(), false, &file) == 0) {
      raw_take_access(file, model.c_str(), replaces);
      raw_close(file);
    }
  }
  // The check reads the restored files where they wait, through a tree of
  // links named as the archive's folders.
  std::error_code te;
  const std::string base =
      options.scratch.empty() ? fs::temp_directory_path(te).string() : options.scratch;
  const std::string tree = make_unique_folder(base, "vnrestore-", error);
  if (tree.empty()) {
    err << "vndata: " << error << "; nothing was replaced\n";
    return 1;
  }
  removed.folders.push_back(tree);
  std::set<int> indexes;
  for (const Placed& p : placed) {
    const std::string link = tree + "/" + p.file->member.substr(0, p.file->member.find('/'));
    if (p.file->path_index != kUserFolderPath) indexes.insert(p.file->path_index);
    if (!fs::exists(fs::symlink_status(link, te))) {
      fs::create_directory_symlink(fs::path(p.staged).parent_path(), link, fe);
    }
  }
  if (fe || !write_tree_path_table(tree, indexes, error)) {
    err << "vndata: the check's folder " << tree << " cannot be made ("
        << (fe ? fe.message() : error) << "); nothing was replaced\n";
    return 1;
  }
  const std::string when = moment_text(m.day, m.seconds);
  std::string report;
  const int problems = check_tree(tree, company, report);
  if (problems != 0) {
    err << "vndata: " << archive << ": company " << company << " as it stood at " << when
        << " fails vndata check (" << problems << (problems == 1 ? " problem" : " problems")
        << "); nothing was replaced:\n"
        << report;
    return 1;
  }

  // The files of the company as it is now, which the restored one replaces
  // or has no use for.
  std::set<std::string> targets;
  for (const Placed& p : placed) targets.insert(p.target);
  std::vector<std::string> old_files;
  {
    std::vector<CompanyFile> now;
    std::map<int, std::string> now_folders;
    std::string ignored;
    if (list_company_files(dir, company, now, now_folders, ignored)) {
      for (const CompanyFile& f : now)
        if (!targets.count(f.path)) old_files.push_back(f.path);
    }
    const std::string layouts = user + m.prefix + company + "PL.DAT";
    if (!targets.count(layouts) && exists(layouts)) old_files.push_back(layouts);
  }
  HeldFiles held;
  std::vector<std::string> to_hold(targets.begin(), targets.end());
  to_hold.insert(to_hold.end(), old_files.begin(), old_files.end());
  for (const Placed& p : placed) to_hold.push_back(p.staged);
  for (const std::string& path : to_hold) {
    if (!exists(path)) continue;
    const int e = held.hold(path);
    if (e == EAGAIN) {
      err << "vndata: " << path << " is in use at a station; restore company " << company
          << " when no program has it open; nothing was replaced\n";
      return 1;
    }
    if (e != 0) {
      err << "vndata: " << path << " cannot be opened (" << system_text(e)
          << "); nothing was replaced\n";
      return 1;
    }
  }
  // What a dead station left half done in the files being replaced is ended
  // in them first, or it would later be ended in the restored ones.
  int count = 0;
  if (const int rc = recover_journals(&count); rc != 0) {
    err << "vndata: the stations' journals in " << user << " cannot be put back (error " << rc
        << "); nothing was replaced\n";
    return 1;
  }
  // No unit a journal holds may be written again, after a power cut, over a
  // file the restore puts in place: every one is made the files' for good.
  if (const int rc = journal_checkpoint(); rc != 0) {
    err << "vndata: the stations' changes cannot be made the files' for good (error " << rc
        << "), so no file may be replaced; nothing was replaced\n";
    return 1;
  }

  const std::string log_name = m.prefix + company + "18.DAT";
  const ChangeLogStamp now = change_log_stamp();
  ChangeLogEntry entry;
  entry.kind = kEntryRestore;
  entry.stamp = now;
  // The tool is none of the product's programs; its entries name the product.
  entry.stamp.prefix = m.prefix;
  entry.run_day = now.day;
  entry.run_seconds = now.seconds;
  entry.last_part = true;
  entry.date_from = entry.date_to = m.day;
  entry.count1 = m.seconds;
  entry.count2 = static_cast<int32_t>(m.files.size());
  entry.text = archive;
  // The log restored ends where today's anchors do not say: it goes in
  // place with anchors of its own (today's lines and where it ends, its
  // restore's entry included), in the same step.
  std::string staged_anchors, anchors;
  for (const Placed& p : placed) {
    if (p.file->name() != log_name) continue;
    if (!append_log_entry(p.staged, kChangeLogRecordSize, entry, error) ||
        !stage_anchors_anew(dir, p.target, p.staged, &staged_anchors, &anchors, error)) {
      err << "vndata: " << error << "; nothing was replaced\n";
      return 1;
    }
    removed.folders.push_back(staged_anchors);
  }
  for (const auto& [folder, s] : staging) {
    if (const int e = durable_folder(s); e != 0) {
      err << "vndata: " << s << " cannot be written (" << system_text(e)
          << "); nothing was replaced\n";
      return 1;
    }
  }

  std::vector<RestoreStep> steps;
  for (const Placed& p : placed) steps.push_back({kStepRename, p.staged, p.target});
  if (!staged_anchors.empty()) steps.push_back({kStepRename, staged_anchors, anchors});
  for (const std::string& f : old_files) steps.push_back({kStepRemove, f, ""});
  // A damage mark beside a replaced file was the old file's.
  for (const Placed& p : placed) {
    const std::string mark = damage_mark_path(p.target);
    if (exists(mark)) steps.push_back({kStepRemove, mark, ""});
  }
  for (const auto& [folder, s] : staging) steps.push_back({kStepRemoveFolder, s, ""});
  RestoreJournal journal;
  if (const int e = journal.commit(restore_journal_name(user, m.prefix, company), steps); e != 0) {
    err << "vndata: the restore's journal cannot be written (" << system_text(e)
        << "); nothing was replaced\n";
    return 1;
  }
  // Committed: the staging folders are the journal's to remove now.
  removed.folders = {tree};
  if (const int e = journal.carry_out(&failed); e != 0) {
    err << "vndata: company " << company << " is restored, but " << failed
        << " could not be put in place (" << system_text(e)
        << "); the next program or vndata that opens the company finishes it\n";
    return 1;
  }
  out << "company " << company << " restored from " << archive << ": the company as it stood at "
      << when << ", " << m.files.size() << " files";
  if (!old_files.empty()) out << " (" << old_files.size() << " files it had no more removed)";
  out << '\n';
  return 0;
}

#include "records/restore_journal.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/folder_entries.h"
#include "platform/raw_files.h"
#include "records/journal.h"
#include "records/path_table.h"
#include "services/big_endian.h"
#include "services/byte_checksum.h"

namespace {

constexpr char kMagic[] = "VNRSTR01";
constexpr int kMagicSize = 8;
constexpr int kHeaderSize = 64;
constexpr int kAtChecksum = 8;
constexpr int kAtSteps = 16;
constexpr int kAtStepBytes = 20;
constexpr int64_t kOwnerLock = int64_t{1} << 62;
// Steps are a few dozen paths; anything much larger is not a journal's.
constexpr uint32_t kMostStepBytes = 1 << 20;

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void put_text(std::vector<uint8_t>& out, const std::string& text) {
  const size_t at = out.size();
  out.resize(at + 2 + text.size());
  put_be16(out.data() + at, static_cast<uint16_t>(text.size()));
  std::memcpy(out.data() + at + 2, text.data(), text.size());
}

bool get_text(const std::vector<uint8_t>& in, size_t* at, std::string* text) {
  if (in.size() - *at < 2) return false;
  const size_t length = get_be16(in.data() + *at);
  if (in.size() - *at - 2 < length) return false;
  text->assign(reinterpret_cast<const char*>(in.data() + *at + 2), length);
  *at += 2 + length;
  return true;
}

// The steps of the journal open as `file`; false when it is not whole (a
// restore that died while writing it).
bool read_steps(int file, std::vector<RestoreStep>* steps) {
  steps->clear();
  uint8_t head[kHeaderSize];
  int count = 0;
  if (raw_read(file, 0, head, kHeaderSize, &count) != 0 || count != kHeaderSize ||
      std::memcmp(head, kMagic, kMagicSize) != 0) {
    return false;
  }
  const uint32_t n = get_be32(head + kAtSteps);
  const uint32_t bytes = get_be32(head + kAtStepBytes);
  if (bytes > kMostStepBytes) return false;
  std::vector<uint8_t> body(bytes);
  if (raw_read(file, kHeaderSize, body.data(), static_cast<int>(bytes), &count) != 0 ||
      count != static_cast<int>(bytes)) {
    return false;
  }
  ByteChecksum sum;
  sum.add(head + kAtSteps, kHeaderSize - kAtSteps);
  sum.add(body.data(), body.size());
  if (sum.value() != get_be64(head + kAtChecksum)) return false;
  size_t at = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (at >= body.size()) return false;
    RestoreStep s;
    s.kind = static_cast<char>(body[at++]);
    if (!get_text(body, &at, &s.path) || !get_text(body, &at, &s.to)) return false;
    if (s.kind != kStepRename && s.kind != kStepRemove && s.kind != kStepRemoveFolder) return false;
    steps->push_back(s);
  }
  return at == body.size();
}

int remove_folder(const std::string& folder) {
  // The folder holds only what the restore made there: files, no folders.
  // Its entries are named by the platform's own listing.
  int e = 0;
  std::vector<std::string> names;
  if (folder_list(folder.c_str(), &names) == 0) {
    for (const std::string& name : names) {
      const int r = folder_remove((folder + "/" + name).c_str());
      if (e == 0 && r != 0 && r != ENOENT) e = r;
    }
  }
  const int r = folder_remove(folder.c_str());
  if (e == 0 && r != 0 && r != ENOENT) e = r;
  return e;
}

// Each step may have been carried out already by a restore that died on the
// way: a rename whose file is gone has been made.
int carry_out_steps(const std::vector<RestoreStep>& steps, std::string* failed) {
  std::set<std::string> folders;
  for (const RestoreStep& s : steps) {
    int e = 0;
    if (s.kind == kStepRename) {
      FileIdentity id;
      if (name_identity(s.path.c_str(), &id) == 0) e = folder_rename(s.path.c_str(), s.to.c_str());
      folders.insert(folder_of(s.to));
    } else if (s.kind == kStepRemove) {
      e = folder_remove(s.path.c_str());
      if (e == ENOENT) e = 0;
      folders.insert(folder_of(s.path));
    }
    if (e != 0) {
      *failed = s.path;
      return e;
    }
  }
  for (const std::string& f : folders) {
    if (const int e = durable_folder(f); e != 0) {
      *failed = f;
      return e;
    }
  }
  for (const RestoreStep& s : steps) {
    if (s.kind != kStepRemoveFolder) continue;
    if (const int e = remove_folder(s.path); e != 0) {
      *failed = s.path;
      return e;
    }
  }
  return 0;
}

}  // namespace

int durable_file(int raw_file) { return journal_sync() ? raw_sync(raw_file) : 0; }

int durable_folder(const std::string& folder) {
  return journal_sync() ? folder_sync(folder.c_str()) : 0;
}

std::string restore_journal_name(const std::string& user_dir, const std::string& prefix,
                                 const std::string& company) {
  return user_dir + prefix + company + "RS.DAT";
}

RestoreJournal::~RestoreJournal() {
  if (file_ >= 0) raw_close(file_);
}

int RestoreJournal::commit(const std::string& path, const std::vector<RestoreStep>& steps) {
  path_ = path;
  steps_ = steps;
  std::vector<uint8_t> body;
  for (const RestoreStep& s : steps) {
    body.push_back(static_cast<uint8_t>(s.kind));
    put_text(body, s.path);
    put_text(body, s.to);
  }
  std::vector<uint8_t> bytes(kHeaderSize, 0);
  std::memcpy(bytes.data(), kMagic, kMagicSize);
  put_be32(bytes.data() + kAtSteps, static_cast<uint32_t>(steps.size()));
  put_be32(bytes.data() + kAtStepBytes, static_cast<uint32_t>(body.size()));
  ByteChecksum sum;
  sum.add(bytes.data() + kAtSteps, kHeaderSize - kAtSteps);
  sum.add(body.data(), body.size());
  put_be64(bytes.data() + kAtChecksum, sum.value());
  bytes.insert(bytes.end(), body.begin(), body.end());
  // Written under a name of its own and put in place whole, with its lock
  // held: no one finds it half written, or takes it for a dead restore's.
  const std::string fresh = path + ".NEW";
  int e = raw_open(fresh.c_str(), true, &file_);
  // Whichever station comes next must be able to finish it.
  const std::string model = folder_of(path) + kPathTableName;
  if (e == 0) raw_take_access(file_, model.c_str(), false);
  if (e == 0) e = raw_lock(file_, kOwnerLock);
  if (e == 0) e = raw_truncate(file_, 0);
  int count = 0;
  if (e == 0) e = raw_write(file_, 0, bytes.data(), static_cast<int>(bytes.size()), &count);
  if (e == 0 && count != static_cast<int>(bytes.size())) e = EIO;
  if (e == 0) e = durable_file(file_);
  if (e == 0) e = folder_rename(fresh.c_str(), path.c_str());
  if (e == 0) e = durable_folder(folder_of(path));
  return e;
}

int RestoreJournal::carry_out(std::string* failed) {
  failed->clear();
  int e = carry_out_steps(steps_, failed);
  if (e != 0) return e;
  e = folder_remove(path_.c_str());
  if (e == 0) e = durable_folder(folder_of(path_));
  if (e != 0) *failed = path_;
  return e;
}

int finish_restore(const std::string& user_dir, const std::string& prefix,
                   const std::string& company, std::string* failed) {
  failed->clear();
  const std::string path = restore_journal_name(user_dir, prefix, company);
  FileIdentity id;
  if (name_identity(path.c_str(), &id) != 0) return 0;
  int file = -1;
  int e = raw_open(path.c_str(), false, &file);
  if (e == ENOENT) return 0;
  if (e != 0) {
    *failed = path;
    return e;
  }
  if (raw_lock(file, kOwnerLock) != 0) {
    raw_close(file);
    *failed = path;
    return EBUSY;
  }
  std::vector<RestoreStep> steps;
  // A journal is put in place whole: one that is not was damaged since,
  // and what it names may be half done. It stays, for a restore to replace.
  if (!read_steps(file, &steps)) {
    raw_close(file);
    *failed = path;
    return EBADMSG;
  }
  e = carry_out_steps(steps, failed);
  if (e == 0) {
    e = folder_remove(path.c_str());
    if (e == ENOENT) e = 0;
    if (e == 0) e = durable_folder(folder_of(path));
    if (e != 0) *failed = path;
  }
  raw_close(file);
  return e;
}

int finish_restores(const std::string& user_dir, int* finished, std::string* failed) {
  *finished = 0;
  std::vector<std::string> names;
  if (folder_list(user_dir.c_str(), &names) != 0) return 0;
  for (const std::string& name : names) {
    // "%4s%2sRS.DAT"
    if (name.size() != 12 || name.compare(6, 6, "RS.DAT") != 0) continue;
    const int e = finish_restore(user_dir, name.substr(0, 4), name.substr(4, 2), failed);
    if (e != 0) return e;
    ++*finished;
  }
  return 0;
}

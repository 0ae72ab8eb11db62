#include "tools/index_rebuild.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos_files.h"
#include "platform/mount_options.h"
#include "records/damage_mark.h"
#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/key_index.h"
#include "records/restore_journal.h"
#include "services/file_op.h"
#include "services/system_state.h"
#include "tools/catalogue_compiler.h"
#include "tools/chain_rebuild.h"
#include "tools/company_files.h"
#include "tools/index_builder.h"
#include "tools/record_reader.h"

namespace {

// The height an index may grow to is kept in its header, not in the
// catalogue; a header too damaged to tell gets the height the product's
// catalogue sources give every index.
constexpr int kUsualMaxLevels = 10;

// The header the data file's records give: every place of the file counted,
// the search for a free record starting at the first free one.
bool rebuild_header(const CatFile& data, const std::string& path, int handle, std::ostream& out,
                    std::string& error) {
  RecordReader in;
  if (!in.open(path, data.record_length, error)) return false;
  DataFileHeader h;
  h.capacity = in.places();
  h.next_free = 0;
  for (int32_t n = 1; n <= h.capacity; ++n) {
    const uint8_t* r = in.record(n);
    if (r == nullptr) {
      error = path + ": record " + std::to_string(n) + " cannot be read";
      return false;
    }
    if (is_free_image(r)) {
      if (h.next_free == 0) h.next_free = n;
      continue;
    }
    ++h.record_count;
    h.highest_record = n;
  }
  if (h.next_free == 0) h.next_free = h.capacity + 1;
  uint8_t bytes[kHeaderSize];
  encode_header(h, bytes);
  const int rc = file_write(bytes, 0, kHeaderSize, handle);
  if (rc != kFopOk) {
    error = path + ": the header cannot be written (error " + std::to_string(rc) + ")";
    return false;
  }
  out << std::filesystem::path(path).filename().string() << ": header rebuilt, " << h.record_count
      << " records in use of " << h.capacity << " places\n";
  return true;
}

// The greatest height the index at `path` allows, as its header says.
int max_levels_of(const std::string& path) {
  std::string error;
  RecordReader in;
  if (!in.open(path, kIndexHeaderSize, error) || in.record(0) == nullptr) return kUsualMaxLevels;
  const IndexHeader h = get_index_header(in.record(0));
  return h.max_levels >= 1 && h.max_levels <= kMaxIndexLevels ? h.max_levels : kUsualMaxLevels;
}

// The bytes of the file at `path` on the disk. Returns 0 or the error.
int sync_file(const std::string& path) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int handle = -1;
  int rc = file_open(name.data(), kModeExclusive, &handle);
  if (rc != kFopOk) return rc;
  rc = dos_sync(handle);
  (void)file_close(handle);  // synced above
  return rc;
}

// Builds the index beside the one at `path` and then puts it in its place,
// so that a rebuild cut short (killed, interrupted, a full disk) leaves the
// index as it was: built in place, a rebuild killed half-way left a header
// of zeros, which reads as an empty index.
bool rebuild_index(const CatFile& data, CatFile index, const std::string& data_path,
                   const std::string& path, std::string& error) {
  index.max_levels = max_levels_of(path);
  const std::string fresh = std::filesystem::path(path).replace_extension(".NEW").string();
  const std::string scratch = std::filesystem::temp_directory_path().string();
  std::error_code ignored;
  if (!build_index_file(data, index, data_path, fresh, scratch, error)) {
    std::filesystem::remove(fresh, ignored);
    return false;
  }
  if (const int rc = sync_file(fresh); rc != 0) {
    error = fresh + ": cannot be written to the disk (error " + std::to_string(rc) + ")";
    std::filesystem::remove(fresh, ignored);
    return false;
  }
  // Another machine must open the rebuilt index by its name, never the
  // deleted one its NFS client still remembers under it.
  std::string mount;
  if (!names_seen_fresh(path, &mount)) {
    error = path + ": lies on the NFS mount " + mount +
            " without lookupcache=none, where other machines could go on opening the index it "
            "replaces; mount it with lookupcache=none";
    std::filesystem::remove(fresh, ignored);
    return false;
  }
  // No journal's unit that names the old index may be written over the new
  // one by the replay after a power cut.
  if (const int rc = journal_checkpoint(); rc != 0) {
    error = path + ": the stations' journals cannot be made part of the files first (error " +
            std::to_string(rc) + "); nothing was replaced";
    std::filesystem::remove(fresh, ignored);
    return false;
  }
  std::error_code renamed;
  std::filesystem::rename(fresh, path, renamed);
  if (renamed) {
    error = path + ": cannot be replaced by the rebuilt index (" + renamed.message() + ")";
    std::filesystem::remove(fresh, ignored);
    return false;
  }
  return true;
}

}  // namespace

int recover_installation_journals(const std::string& dir, std::ostream& out, std::ostream& err) {
  use_installation_user_folder(dir);
  JournalRecovery r;
  const int rc = recover_journals(&r);
  if (rc != 0) {
    err << "vndata: the stations' journals in " << user_dir() << " cannot be recovered (error "
        << rc << ")\n";
    return 1;
  }
  const auto stations = [](int n) {
    return std::to_string(n) + (n == 1 ? " station" : " stations");
  };
  if (r.discarded > 0) {
    out << "put back the unfinished changes of " << stations(r.discarded)
        << " from their journals in " << user_dir() << '\n';
  }
  if (r.completed > 0) {
    out << "finished the changes of " << stations(r.completed)
        << " killed while writing them in place, from their journals in " << user_dir() << '\n';
  }
  for (const std::string& damaged : r.damaged) {
    err << "vndata: a journal is damaged: " << damaged << "\n"
        << "  its unit may be half written: no station changes the files it names until it is\n"
        << "  settled. vndata apply-journal DIR SLOT writes what can be read of it and names\n"
        << "  what cannot; or restore the files it names from a copy, then settle it so.\n";
  }
  // A restore killed after its commit is finished, as a program finishes it.
  int count = 0;
  std::string failed;
  const int e = finish_restores(user_dir(), &count, &failed);
  if (e != 0) {
    err << "vndata: a restore that was under way cannot be finished: " << failed << " ("
        << (e == EBUSY ? std::string("the restore is still running")
                       : std::generic_category().message(e))
        << ")\n";
    return 1;
  }
  if (count > 0) out << "finished the restore that was under way in " << user_dir() << '\n';
  return r.damaged.empty() ? 0 : 1;
}

const CatFile* find_file_to_change(const std::string& dir, int file, const std::string& company,
                                   CompanyFiles& c, std::ostream& out, std::ostream& err) {
  if (recover_installation_journals(dir, out, err) != 0) return nullptr;
  std::string error;
  if (!read_company(dir, company, c, error)) {
    err << "vndata: " << error << '\n';
    return nullptr;
  }
  const CatFile* named = c.catalogue.find(file);
  if (named == nullptr) {
    err << "vndata: file " << file << " is not in the catalogue of company " << company << '\n';
  }
  return named;
}

int rebuild_file(const std::string& dir, int file, const std::string& company, std::ostream& out,
                 std::ostream& err) {
  CompanyFiles c;
  const CatFile* named = find_file_to_change(dir, file, company, c, out, err);
  if (named == nullptr) return 1;
  std::string error;
  const CatFile* data = named;
  std::vector<const CatFile*> indexes;
  if (named->kind == kKindIndexFile) {
    data = nullptr;
    for (const CatFile& f : c.catalogue.files) {
      for (const CatIndex& ix : f.indexes)
        if (ix.file == file) data = &f;
    }
    if (data == nullptr) {
      err << "vndata: no data file of the catalogue names index "
          << company_file_name(company, file) << '\n';
      return 1;
    }
    indexes.push_back(named);
  } else if (named->kind == kKindRecordFile) {
    for (const CatIndex& ix : named->indexes) {
      if (const CatFile* index = c.catalogue.find(ix.file)) indexes.push_back(index);
    }
  } else if (named->kind == kKindLogFile) {
    err << "vndata: " << company_file_name(company, file)
        << " is a log, which only takes new entries; vndata check checks it\n";
    return 1;
  } else {
    err << "vndata: " << company_file_name(company, file)
        << " is neither a data file nor an index\n";
    return 1;
  }

  ExclusiveOpens opens;
  int data_handle = -1;
  std::vector<const CatFile*> held{data};
  held.insert(held.end(), indexes.begin(), indexes.end());
  // The chains of a chained file hang from records of other files.
  const bool chains = named == data && is_chained_file(data->number);
  if (chains) {
    for (int owner : chain_owner_files(data->number)) {
      const CatFile* f = c.catalogue.find(owner);
      if (f != nullptr && std::find(held.begin(), held.end(), f) == held.end()) held.push_back(f);
    }
  }
  std::vector<int> handles(c.paths.size(), -1);
  for (const CatFile* f : held) {
    int handle = -1;
    const int rc = opens.open(c.paths[f->number], &handle);
    if (rc == kFopInUse) {
      err << "vndata: " << company_file_name(company, f->number)
          << " is in use at another station; rebuild it when no program has it open\n";
      return 1;
    }
    if (rc != kFopOk) {
      err << "vndata: " << c.paths[f->number] << " cannot be opened (error " << rc << ")\n";
      return 1;
    }
    if (f == data) data_handle = handle;
    handles[static_cast<size_t>(f->number)] = handle;
  }
  if (named == data && !rebuild_header(*data, c.paths[data->number], data_handle, out, error)) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  for (const CatFile* index : indexes) {
    if (!rebuild_index(*data, *index, c.paths[data->number], c.paths[index->number], error)) {
      err << "vndata: " << error << '\n';
      return 1;
    }
    out << company_file_name(company, index->number) << ": rebuilt from the records of "
        << company_file_name(company, data->number) << '\n';
  }
  if (chains && !rebuild_chains(c, company, data->number, handles, out, error)) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  // What a killed rebuild left beside the files, and the mark of a file
  // whose chains are sound now, go.
  std::error_code ignored;
  for (const CatFile* f : held) {
    const std::string& path = c.paths[static_cast<size_t>(f->number)];
    const std::string fresh = std::filesystem::path(path).replace_extension(".NEW").string();
    if (std::filesystem::remove(fresh, ignored)) {
      out << std::filesystem::path(fresh).filename().string()
          << ": left by a rebuild that did not end, removed\n";
    }
  }
  const std::string mark = damage_mark_path(c.paths[static_cast<size_t>(data->number)]);
  if ((named == data || named->kind == kKindIndexFile) &&
      (chains || !is_chained_file(data->number)) && std::filesystem::remove(mark, ignored)) {
    out << company_file_name(company, data->number) << ": its damage mark is taken away\n";
  }
  return 0;
}

#include "records/catalogue.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "records/catalogue_record.h"
#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/path_table.h"
#include "records/record_search.h"
#include "records/restore_journal.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/error_map.h"
#include "services/failure_report.h"
#include "services/field_index.h"
#include "services/file_op.h"
#include "services/system_state.h"
#include "shell/leave_program.h"
#include "text/format.h"

namespace {

// One request's entry in the work table:
// Offset  Size  Meaning
//   0     32    the FileSlot image the file's handle receives
//  32      1    path index
//  33     52    directory of the file
//  85      5    not used
constexpr int kWorkEntrySize = 90;
constexpr int kWorkSlot = 0;
constexpr int kWorkPathIndex = 32;
constexpr int kWorkDirectory = 33;

// Failure types of open_files.
constexpr int kFailOpen = 0;
constexpr int kFailNotInCatalogue = 1;
constexpr int kFailCatalogue = 2;
constexpr int kFailDefinition = 3;

constexpr int kFieldDescSize = sizeof(FieldDesc);
constexpr int kMaxBlock = 65535;
constexpr char kModuleMenu[] = "P00";
// 255 is the file number of the catalogue's closing record, so it cannot name a file.
constexpr int kLastFileNo = 254;

// What one open_files call shares with load_fields and fail. catalogue is -1 whenever the
// catalogue is not open, which tells fail whether there is a handle to close.
struct OpenState {
  std::string_view prefix;
  std::string_view company;
  FileRequest* requests = nullptr;
  int count = 0;
  uint8_t* work = nullptr;
  int catalogue = -1;
};

// Copied with memcpy because entries lie 90 bytes apart, so an image need not be aligned for a
// FileSlot.
FileSlot work_slot(const uint8_t* entry) {
  FileSlot s;
  std::memcpy(&s, entry + kWorkSlot, sizeof s);
  return s;
}

void put_work_slot(uint8_t* entry, const FileSlot& s) {
  std::memcpy(entry + kWorkSlot, &s, sizeof s);
}

// The sign only marks a request as optional: 12 and -12 both name file 12.
int request_file_no(const FileRequest& r) {
  return r.request_no < 0 ? -r.request_no : r.request_no;
}

// The record buffer of a field table: the data of its first entry (the end
// entry carries it too, so a table without fields still names it).
void free_tables(uint8_t* entry) {
  FileSlot s = work_slot(entry);
  if (s.fields == 0) return;
  auto* table = reinterpret_cast<FieldDesc*>(arena_ptr(s.fields));
  if (table[0].data != 0) arena_free(arena_ptr(table[0].data));
  arena_free(table);
  s.fields = 0;
  put_work_slot(entry, s);
}

// Reports a failing request and either returns the status for an optional
// file or leaves the program for the module menu.
// A request the program cannot do without (an optional one is numbered
// below 0).
bool required(const FileRequest& request) { return request.request_no > 0; }

// A failure that has no file_op error of its own (a damaged definition, a
// path the table does not hold), shown as message 39.
constexpr Status kNoErrorNumber{-1};

Status fail(OpenState& st, int index, int type, Status error) {
  if (st.catalogue >= 0) {
    (void)file_close(st.catalogue);  // only read
    st.catalogue = -1;
  }
  if (st.requests[0].request_no < 0 && type == kFailCatalogue) {
    arena_free(st.work);
    return error;
  }
  int file_no = index >= 0 ? request_file_no(st.requests[index]) : 0;
  std::string prefix(st.prefix.substr(0, 4));
  std::string company(st.company.substr(0, 2));
  char number[8];
  if (type == kFailOpen) {
    format_text(number, "%02d", file_no);
  } else {
    std::strcpy(number, "FR");
  }
  char name[32];
  format_text(name, "%4.4s%2.2s%2.2s.DAT", prefix.c_str(), company.c_str(), number);
  // Shown here; the caller answers kOptionalFileFailed or leaves.
  (void)report_condition(kPlaceOpenFiles, error == kNoErrorNumber ? kMsgNoFileError : error, name);
  if (index >= 0 && st.requests[index].request_no < 0) {
    // The failing request and those after it never got a slot.
    for (int i = index; i < st.count; ++i) free_tables(st.work + i * kWorkEntrySize);
    arena_free(st.work);
    return kOptionalFileFailed;
  }
  go_to_program(kModuleMenu);
}

// Callers need no null check, since running out of arena memory ends the program here.
uint8_t* alloc_or_die(int size) {
  uint8_t* p = arena_alloc(size);
  if (p == nullptr) out_of_memory(kPlaceOpenFiles, size);
  return p;
}

// Builds the field table (and for a record file the record buffer) of the
// definition |def| at catalogue record |def_no|. Returns 0, kNoErrorNumber
// for a damaged catalogue, or a read error.
Status load_fields(OpenState& st, uint8_t* entry, const uint8_t* def, int32_t def_no,
                   int32_t highest, const FileRequest& request) {
  FileSlot s = work_slot(entry);
  int declared = get_be16(def + kDefFieldCount);
  int prev_size = request.request_access == kReadOnlyAccess ? 0 : get_be16(def + kDefPrevAreaSize);
  bool record_file = has_records(s.kind);
  int table_size = (declared + 1) * kFieldDescSize;
  int buffer_size = record_file ? s.record_length + prev_size : 0;
  if (table_size > kMaxBlock || buffer_size > kMaxBlock) return kNoErrorNumber;
  // A record too short for the free mark could never be deleted or found free.
  if (record_file && s.record_length < kFreeMarkLength) return kNoErrorNumber;

  auto* table = reinterpret_cast<FieldDesc*>(alloc_or_die(table_size));
  uint8_t* buffer = record_file ? alloc_or_die(buffer_size) : nullptr;
  if (buffer) std::memset(buffer, 0, static_cast<size_t>(buffer_size));
  s.fields = arena_ref(table);
  put_work_slot(entry, s);

  int used = 0;
  int data_cursor = 0;
  int prev_cursor = s.record_length;
  uint8_t rec[kCatalogueRecordSize];
  bool damaged = false;
  for (int32_t r = def_no + 1; r < highest && !damaged; ++r) {
    const Status rc = file_read(rec, r, kCatalogueRecordSize, st.catalogue);
    if (rc != 0) {
      table[used] =
          FieldDesc{kFieldTableEnd, 255, 255, buffer ? arena_ref(buffer) : 0, 0, 255, kKeyNone};
      return rc;
    }
    if (rec[kFldFileNo] != s.file_no || rec[kFldGroup] == 0) break;
    if (rec[kFldSequence] == 0) {
      data_cursor = 0;
      prev_cursor = s.record_length;
    }
    int n = field_record_count(rec);
    for (int i = 0; i < n; ++i) {
      if (used >= declared) {
        damaged = true;
        break;
      }
      const uint8_t* d = rec + kFldDefinitions + i * kFldDefinitionSize;
      FieldDesc f{};
      f.field_no = get_be16s(d + kFieldDefNumber);
      f.group = rec[kFldGroup];
      f.data_type = d[kFieldDefType];
      f.length = d[kFieldDefLength];
      f.key_flag = kKeyNone;
      if (record_file) {
        if (data_cursor + f.length > s.record_length) {
          damaged = true;
          break;
        }
        f.data = arena_ref(buffer + data_cursor);
        data_cursor += f.length;
        char key_class = static_cast<char>(d[kFieldDefClass]);
        if (request.request_access != kReadOnlyAccess &&
            (key_class == kClassPrimary || key_class == kClassSecondary)) {
          if (prev_cursor + f.length > buffer_size) {
            damaged = true;
            break;
          }
          f.key_flag = key_class == kClassPrimary ? kKeyPrimary : kKeyUnchanged;
          f.prev = arena_ref(buffer + prev_cursor);
          prev_cursor += f.length;
        }
      }
      table[used++] = f;
    }
  }
  table[used] =
      FieldDesc{kFieldTableEnd, 255, 255, buffer ? arena_ref(buffer) : 0, 0, 255, kKeyNone};
  return damaged ? kNoErrorNumber : kOk;
}

}  // namespace

Status open_files(std::string_view prefix, std::string_view company, FileRequest* requests) {
  OpenState st;
  st.prefix = prefix;
  st.company = company;
  st.requests = requests;
  while (requests[st.count].request_no != 0) ++st.count;
  if (st.count == 0) return kOk;
  // Not open until proven otherwise, whichever way the call ends.
  for (int i = 0; i < st.count; ++i) *requests[i].handle_out = -1;
  st.work = alloc_or_die(st.count * kWorkEntrySize);
  std::memset(st.work, 0, static_cast<size_t>(st.count * kWorkEntrySize));

  std::string prefix4(prefix.substr(0, 4));
  std::string company2(company.substr(0, 2));
  // A restore of the company killed after its commit is finished before any
  // of its files is opened, so that no program sees half the old company
  // and half the restored one.
  std::string unrestored;
  if (const int e = finish_restore(user_dir(), prefix4, company2, &unrestored); e != 0) {
    return fail(st, -1, kFailCatalogue, e == EBUSY ? kFopInUse : map_error(kFileOpOpen, e));
  }
  // Sized by the directory, which comes from the environment.
  std::vector<char> name(std::strlen(user_dir()) + 32);
  format_text(name.data(), "%s%4s%2sFR.DAT", user_dir(), prefix4.c_str(), company2.c_str());
  Status rc = file_open(name.data(), kModeShared, &st.catalogue);
  if (rc != 0) {
    st.catalogue = -1;
    if (rc == kFopNotFound && required(requests[0])) {
      report_installation_fault(name.data(), "cannot be found", directory_origin("AUSER").c_str());
    }
    return fail(st, -1, kFailCatalogue, rc);
  }
  DataFileHeader header;
  rc = read_header(header, st.catalogue);
  if (rc != 0) return fail(st, -1, kFailCatalogue, rc);

  uint8_t def[kCatalogueRecordSize] = {};
  FoundRecord def_no;
  int previous_file = -1;
  for (int i = 0; i < st.count; ++i) {
    FileRequest& request = requests[i];
    int file_no = request_file_no(request);
    // A file number is one byte of the catalogue's key.
    if (file_no > kLastFileNo) {
      (void)report_condition(kPlaceOpenFiles, kMsgNotInCatalogue, "");  // then the file's name
      return fail(st, i, kFailNotInCatalogue, kOk);
    }
    if (file_no != previous_file) {
      uint8_t key[2] = {static_cast<uint8_t>(file_no), 0};
      def_no = search_records(1, header.highest_record, key, 2, def, kCatalogueRecordSize, 0,
                              st.catalogue, kPlaceOpenFiles, kMsgNotInCatalogue);
      // Not there is shown by the search, a read error as well.
      if (!def_no.found()) {
        return fail(st, i, kFailNotInCatalogue,
                    def_no.status == kErrKeyNotFound ? kOk : def_no.status);
      }
      previous_file = file_no;
    }
    uint8_t* entry = st.work + i * kWorkEntrySize;
    FileSlot s{};
    s.record_length = get_be16(def + kDefRecordLength);
    s.file_no = static_cast<uint8_t>(file_no);
    s.access = static_cast<uint8_t>(request.request_access);
    std::memcpy(s.file_prefix, prefix4.c_str(), std::min<size_t>(prefix4.size(), 4));
    std::memcpy(s.file_company, company2.c_str(), std::min<size_t>(company2.size(), 2));
    s.kind = static_cast<char>(def[kDefKind]);
    std::memcpy(s.indexes, def + kDefIndexes, sizeof s.indexes);
    put_work_slot(entry, s);
    entry[kWorkPathIndex] = def[kDefPathIndex];
    rc = load_fields(st, entry, def, def_no.record, header.highest_record, request);
    if (rc != 0) return fail(st, i, kFailDefinition, rc);
  }
  (void)file_close(st.catalogue);  // only read
  st.catalogue = -1;

  for (int i = 0; i < st.count; ++i) {
    uint8_t* entry = st.work + i * kWorkEntrySize;
    auto* directory = reinterpret_cast<char*>(entry + kWorkDirectory);
    const uint8_t* previous = i > 0 ? st.work + (i - 1) * kWorkEntrySize : nullptr;
    if (previous != nullptr && previous[kWorkPathIndex] == entry[kWorkPathIndex]) {
      std::memcpy(directory, previous + kWorkDirectory, kPathRecordSize);
    } else {
      rc = path_lookup(entry[kWorkPathIndex], directory);
      if (rc == kNoSuchPath && entry[kWorkPathIndex] != 0 && required(requests[i])) {
        // A missing path table is made empty on the way: either way the
        // directory of the file is not there.
        const std::string table = std::string(user_dir()) + kPathTableName;
        const std::string fault = "holds no directory for path " +
                                  std::to_string(entry[kWorkPathIndex]) + ", which file " +
                                  std::to_string(request_file_no(requests[i])) +
                                  " of the catalogue names";
        report_installation_fault(table.c_str(), fault.c_str(), directory_origin("AUSER").c_str());
      }
      if (rc != 0) return fail(st, i, kFailDefinition, rc);
    }
  }

  for (int i = 0; i < st.count; ++i) {
    FileRequest& request = requests[i];
    uint8_t* entry = st.work + i * kWorkEntrySize;
    FileSlot s = work_slot(entry);
    char file_name[256];
    format_text(file_name, "%s%4s%2s%02d.DAT",
                reinterpret_cast<const char*>(entry + kWorkDirectory), prefix4.c_str(),
                company2.c_str(), static_cast<int>(s.file_no));
    int handle = -1;
    rc = file_open(file_name, request.open_mode, &handle);
    if (rc == kFopNotFound && required(request)) {
      const std::string origin = "Its directory is path " + std::to_string(entry[kWorkPathIndex]) +
                                 " of " + user_dir() + kPathTableName;
      report_installation_fault(file_name, "cannot be found", origin.c_str());
    }
    if (rc != 0 || slot_of(handle) == nullptr) {
      if (rc == 0) {
        (void)file_close(handle);  // nothing written yet
        rc = kFopTooManyFiles;
      }
      *request.handle_out = -1;
      return fail(st, i, kFailOpen, rc);
    }
    file_slots[handle] = s;
    forget_field_index(handle);
    *request.handle_out = handle;
    // A dead station's half-written change of the file is put back before
    // the program reads it (a failure is reported, and every later lock or
    // read of the file tries again).
    journal_check(handle);
  }
  arena_free(st.work);
  return kOk;
}

void close_files(FileRequest* requests) {
  for (FileRequest* r = requests; r->request_no != 0; ++r) {
    FileSlot* slot = slot_of(*r->handle_out);
    if (slot == nullptr) continue;
    if (slot->fields != 0) {
      auto* table = reinterpret_cast<FieldDesc*>(arena_ptr(slot->fields));
      if (has_records(slot->kind) && table[0].data != 0) arena_free(arena_ptr(table[0].data));
      arena_free(table);
    }
    std::memset(slot->file_prefix, 0, sizeof slot->file_prefix);
    std::memset(slot->file_company, 0, sizeof slot->file_company);
    slot->fields = 0;
    forget_field_index(*r->handle_out);
    slot->file_no = 255;
    slot->record_length = 255;
    slot->access = 255;
    slot->kind = static_cast<char>(255);
    std::memset(slot->indexes, 255, sizeof slot->indexes);
    // A file the unit in hand has changed is closed when the unit ends;
    // what the units wrote they have synced.
    if (!unit_keeps_open(*r->handle_out)) (void)file_close(*r->handle_out);
  }
}

int find_slot(std::string_view prefix, std::string_view company, int file_no) {
  for (int h = 0; h < kMaxHandles; ++h) {
    const FileSlot& s = file_slots[h];
    // The number first: it settles nearly every slot without the texts.
    if (file_no != s.file_no || (s.fields == 0 && s.record_length == 0)) continue;
    std::string_view slot_company(s.file_company, strnlen(s.file_company, sizeof s.file_company));
    std::string_view slot_prefix(s.file_prefix, strnlen(s.file_prefix, sizeof s.file_prefix));
    bool company_matches = company == "00" || company.substr(0, 2) == slot_company;
    if (company_matches && prefix.substr(0, 4) == slot_prefix) return h;
  }
  return -1;
}

FieldDesc* find_field(int group, int field_no, int handle) {
  return indexed_field(group, field_no, handle);
}

Status work_directory(std::string_view prefix, std::string_view company, char* directory) {
  directory[0] = '\0';
  std::string prefix4(prefix.substr(0, 4));
  std::string company2(company.substr(0, 2));
  std::vector<char> name(std::strlen(user_dir()) + 32);
  format_text(name.data(), "%s%4s%2sFR.DAT", user_dir(), prefix4.c_str(), company2.c_str());
  int handle = -1;
  Status rc = file_open(name.data(), kModeShared, &handle);
  if (rc == kFopNotFound) return kOk;
  if (rc != 0) return rc;
  DataFileHeader header;
  uint8_t last[kCatalogueRecordSize];
  rc = read_header(header, handle);
  if (rc == 0) rc = file_read(last, header.highest_record, kCatalogueRecordSize, handle);
  (void)file_close(handle);  // only read
  if (rc != 0) return rc;
  rc = path_lookup(last[kDefPathIndex], directory);
  if (rc != 0) directory[0] = '\0';
  return rc;
}

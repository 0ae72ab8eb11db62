#include "tools/file_enlarge.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/dos_files.h"
#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/key_index.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "tools/company_files.h"
#include "tools/index_builder.h"
#include "tools/index_rebuild.h"

namespace {

constexpr char kPrefix[] = "VNPY";

// One file the enlarge grows: record places from `capacity` to `wanted`.
struct Growth {
  const CatFile* def = nullptr;
  int handle = -1;
  bool index = false;
  uint8_t header[kIndexHeaderSize] = {};  // the first bytes of record 0 as read
  int32_t capacity = 0;
  int64_t wanted = 0;
  DosDiskSpace disk;
};

// The slots the journal reads each file's record length and kind from; they
// are emptied again when the enlarge is over.
class ToolSlots {
 public:
  ~ToolSlots() {
    for (int h : handles_) *slot_of(h) = FileSlot{};
  }
  bool fill(int handle, const CatFile& f, const std::string& company) {
    FileSlot* slot = slot_of(handle);
    if (slot == nullptr) return false;
    FileSlot s{};
    s.record_length = static_cast<uint16_t>(f.record_length);
    s.file_no = static_cast<uint8_t>(f.number);
    std::memcpy(s.file_prefix, kPrefix, 4);
    std::memcpy(s.file_company, company.data(), std::min<size_t>(company.size(), 2));
    s.kind = f.kind;
    *slot = s;
    handles_.push_back(handle);
    return true;
  }

 private:
  std::vector<int> handles_;
};

// The most places a file of records of `record_length` bytes may have.
int64_t most_places(int record_length) { return kMaxFileBytes / record_length - 1; }

std::string error_text(int rc) {
  switch (rc) {
    case kFopDiskFull:
      return "no space left on the disk";
    case kFopShort:
      return "a short transfer";
    case kFopLocked:
      return "a region is locked by another station";
    case kFopSystemError:
      return "a system error";
    default:
      return "file error " + std::to_string(rc);
  }
}

// Reads record 0's header and checks that it can be the file's. False with
// `error`, which says how to mend it.
bool read_growth_header(Growth& g, const std::string& company, std::string& error) {
  const std::string name = company_file_name(company, g.def->number);
  const int size = g.index ? kIndexHeaderSize : kHeaderSize;
  if (g.def->record_length < size) {
    error = name + ": its records are shorter than a header";
    return false;
  }
  if (const int e = dos_disk_space(g.handle, &g.disk); e != 0) {
    error = name + ": its size cannot be read (system error " + std::to_string(e) + ")";
    return false;
  }
  const int rc = file_read(g.header, 0, size, g.handle);
  bool sound = rc == kFopOk;
  if (g.index) {
    const IndexHeader h = get_index_header(g.header);
    if (sound && h.damaged == kIndexDamagedMark) {
      error = name + " is marked damaged: vndata rebuild builds it again, with node places for " +
              "a key of every place of its data file";
      return false;
    }
    sound = sound && index_header_sound(h, g.def->record_length);
    g.capacity = h.capacity;
  } else {
    const DataFileHeader h = decode_header(g.header);
    sound = sound && h.capacity >= 0 && h.record_count >= 0 && h.record_count <= h.capacity &&
            h.highest_record >= 0 && h.highest_record <= h.capacity;
    g.capacity = h.capacity;
  }
  if (sound) {
    sound = (int64_t{g.capacity} + 1) * g.def->record_length <= g.disk.file_size;
  }
  if (!sound) {
    error = name + ": its header cannot be right; mend it with vndata rebuild first";
    return false;
  }
  return true;
}

// Whether the file's record numbers reach the places wanted; `error` says
// how far they reach.
bool within_file_limit(const Growth& g, const std::string& company, std::string& error) {
  const int64_t most = most_places(g.def->record_length);
  if (g.wanted <= most) return true;
  error = company_file_name(company, g.def->number) + " cannot be given that many places: its " +
          std::to_string(g.def->record_length) + "-byte records reach at most " +
          std::to_string(most) + " places, as a file's record numbers address at most " +
          std::to_string(kMaxFileBytes) + " bytes; it has " + std::to_string(g.capacity) +
          ", room for " + std::to_string(std::max<int64_t>(most - g.capacity, 0)) + " more";
  return false;
}

// Every disk holds the bytes its files grow by.
bool fits_disks(const std::vector<Growth>& growths, const std::string& company,
                std::string& error) {
  std::map<uint64_t, int64_t> needed;
  for (const Growth& g : growths) {
    const int64_t size = (g.wanted + 1) * g.def->record_length;
    needed[g.disk.disk] += std::max<int64_t>(size - g.disk.file_size, 0);
  }
  for (const Growth& g : growths) {
    const int64_t need = needed[g.disk.disk];
    if (need <= g.disk.free_bytes) continue;
    error = "the disk of " + company_file_name(company, g.def->number) + " has " +
            std::to_string(g.disk.free_bytes) + " bytes free; the new places need " +
            std::to_string(need);
    return false;
  }
  return true;
}

// The new places as free records, then the header's capacity (and, when
// the file had no free place, the search for one starting at the first new
// place), in the unit in hand.
int write_growth(const Growth& g) {
  const int length = g.def->record_length;
  const std::vector<uint8_t> free_record(static_cast<size_t>(length), kFreeByte);
  const auto wanted = static_cast<int32_t>(g.wanted);
  // Places the file holds already beyond its capacity are records of the
  // unit like any other; those beyond its end are written as it grows.
  for (int32_t n = g.capacity + 1; n <= wanted && int64_t{n} * length < g.disk.file_size; ++n) {
    const int rc = unit_write(free_record.data(), n, length, g.handle);
    if (rc != kFopOk) return rc;
  }
  if (const int rc = unit_extend(g.handle, wanted, free_record.data()); rc != kFopOk) return rc;
  uint8_t header[kIndexHeaderSize];
  std::memcpy(header, g.header, sizeof header);
  int size = kHeaderSize;
  if (g.index) {
    IndexHeader h = get_index_header(header);
    h.capacity = wanted;
    if (h.record_count >= g.capacity) h.next_free = g.capacity + 1;
    put_index_header(header, h);
    size = kIndexHeaderSize;
  } else {
    DataFileHeader h = decode_header(header);
    h.capacity = wanted;
    if (h.record_count >= g.capacity) h.next_free = g.capacity + 1;
    encode_header(h, header);
  }
  return unit_write_at(header, 0, size, g.handle);
}

}  // namespace

bool parse_places(const std::string& text, int64_t& places) {
  if (text.empty()) return false;
  places = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    places = std::min(places * 10 + (c - '0'), kTooManyPlaces);
  }
  return places > 0;
}

int enlarge_file(const std::string& dir, int file, const std::string& company, int64_t places,
                 std::ostream& out, std::ostream& err) {
  CompanyFiles c;
  const CatFile* named = find_file_to_change(dir, file, company, c, out, err);
  if (named == nullptr) return 1;
  std::string error;
  if (named->kind == kKindLogFile) {
    err << "vndata: " << company_file_name(company, file)
        << " is a log, which grows by each entry and has no free places\n";
    return 1;
  }
  if (named->kind != kKindRecordFile && named->kind != kKindIndexFile) {
    err << "vndata: " << company_file_name(company, file)
        << " is neither a data file nor an index\n";
    return 1;
  }
  std::vector<Growth> growths(1);
  growths[0].def = named;
  growths[0].index = named->kind == kKindIndexFile;
  if (!growths[0].index) {
    for (const CatIndex& ix : named->indexes) {
      const CatFile* index = c.catalogue.find(ix.file);
      if (index == nullptr || index->kind != kKindIndexFile) continue;
      Growth g;
      g.def = index;
      g.index = true;
      growths.push_back(g);
    }
  }

  ExclusiveOpens opens;
  ToolSlots slots;
  for (Growth& g : growths) {
    const int rc = opens.open(c.paths[g.def->number], &g.handle);
    if (rc == kFopInUse) {
      err << "vndata: " << company_file_name(company, g.def->number)
          << " is in use at another station; enlarge it when no program has it open\n";
      return 1;
    }
    if (rc != kFopOk) {
      err << "vndata: " << c.paths[g.def->number] << " cannot be opened (error " << rc << ")\n";
      return 1;
    }
    if (!slots.fill(g.handle, *g.def, company)) {
      err << "vndata: too many files open\n";
      return 1;
    }
    if (!read_growth_header(g, company, error)) {
      err << "vndata: " << error << '\n';
      return 1;
    }
  }

  Growth& target = growths[0];
  target.wanted = target.capacity + places;
  if (!within_file_limit(target, company, error)) {
    err << "vndata: " << error << '\n';
    return 1;
  }
  for (size_t i = 1; i < growths.size(); ++i) {
    Growth& g = growths[i];
    CatFile index = *g.def;
    index.max_levels = get_index_header(g.header).max_levels;
    g.wanted =
        std::max<int64_t>(index_capacity(index, static_cast<int>(target.wanted)), g.capacity);
    if (!within_file_limit(g, company, error)) {
      err << "vndata: " << error << ", and it is an index of " << company_file_name(company, file)
          << ", whose new places need " << g.wanted << '\n';
      return 1;
    }
  }
  if (!fits_disks(growths, company, error)) {
    err << "vndata: " << error << "; nothing was changed\n";
    return 1;
  }

  int rc = begin_unit();
  for (const Growth& g : growths) {
    if (rc == kFopOk && g.wanted > g.capacity) rc = write_growth(g);
  }
  if (rc != kFopOk) {
    const int back = abort_unit();
    err << "vndata: " << company_file_name(company, file)
        << " cannot be enlarged: " << error_text(rc)
        << (back == 0 ? "; nothing was changed\n"
                      : "; what was written is put back by the next program or vndata check "
                        "that opens the files\n");
    return 1;
  }
  rc = end_unit();
  if (rc != kFopOk) {
    err << "vndata: " << company_file_name(company, file) << " cannot be enlarged: "
        << (rc == kErrJournalBroken
                ? "what was written is put back by the next program or vndata check that opens "
                  "the files\n"
                : error_text(rc) + "; nothing was changed\n");
    return 1;
  }
  for (const Growth& g : growths) {
    if (g.wanted == g.capacity) continue;
    out << company_file_name(company, g.def->number) << ": enlarged from " << g.capacity << " to "
        << g.wanted << (g.index ? " node places" : " places");
    if (g.index && &g != &target) {
      out << ", for the keys of the new places of " << company_file_name(company, file);
    }
    out << '\n';
  }
  return 0;
}

#include "records/journal_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/change_counters.h"
#include "platform/raw_files.h"
#include "services/big_endian.h"

namespace {

constexpr char kMagic[] = "VNJRNL01";
constexpr int kMagicSize = 8;
constexpr int kHhSequence = 8;
constexpr int kHhState = 16;
constexpr int kHhMode = 17;
constexpr int kHhFiles = 18;
constexpr int kHhTableBytes = 20;
constexpr int kHhStreamBytes = 24;
constexpr int kHhChecksum = 32;
constexpr int kHhStreamOffset = 40;
constexpr int kSummedHeader = 32;
// Entries are read back in pieces of at most this many bytes.
constexpr int kReadChunk = 1 << 16;

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

uint64_t mix_bytes(uint64_t h, const uint8_t* p, int n) {
  // Four lanes side by side for the bulk, so the multiplies overlap.
  if (n >= 32) {
    uint64_t lane[4] = {h, h ^ 1, h ^ 2, h ^ 3};
    while (n >= 32) {
      for (int i = 0; i < 4; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        lane[i] = (lane[i] ^ w) * kMix;
        lane[i] ^= lane[i] >> 29;
      }
      p += 32;
      n -= 32;
    }
    h = lane[0];
    for (int i = 1; i < 4; ++i) h = (h ^ lane[i]) * kMix;
  }
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMix;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  for (int i = 0; i < n; ++i) tail |= static_cast<uint64_t>(p[i]) << (8 * i);
  h = (h ^ tail ^ (static_cast<uint64_t>(n) << 56)) * kMix;
  return h ^ (h >> 31);
}

int read_exactly(int file, int64_t offset, uint8_t* buffer, int size) {
  int count = 0;
  const int e = raw_read(file, offset, buffer, size, &count);
  if (e != 0) return e;
  return count == size ? 0 : EIO;
}

// Walks the entries of a stream, handing each (head and bytes) to `visit`,
// which answers 0 to go on. Stops at a stream that is not what it says.
template <typename Visit>
int walk_stream(int file, const JournalHeader& header, bool* whole, Visit visit) {
  *whole = false;
  std::vector<uint8_t> buffer;
  int64_t at = 0;
  while (at < header.stream_bytes) {
    if (header.stream_bytes - at < kJournalEntryHead) return 0;
    uint8_t head[kJournalEntryHead];
    int e = read_exactly(file, header.stream_offset + at, head, kJournalEntryHead);
    if (e != 0) return e;
    const int length = static_cast<int>(get_be32(head + 10));
    if (length < 0 || length > kReadChunk ||
        header.stream_bytes - at - kJournalEntryHead < length) {
      return 0;
    }
    buffer.resize(static_cast<size_t>(kJournalEntryHead + length));
    std::memcpy(buffer.data(), head, kJournalEntryHead);
    e = read_exactly(file, header.stream_offset + at + kJournalEntryHead,
                     buffer.data() + kJournalEntryHead, length);
    if (e != 0) return e;
    e = visit(buffer.data(), kJournalEntryHead + length);
    if (e != 0) return e;
    at += kJournalEntryHead + length;
  }
  *whole = true;
  return 0;
}

}  // namespace

std::string journal_file_name(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "UTJRNL%02d.DAT", slot);
  return name;
}

void encode_journal_header(const JournalHeader& h, uint8_t* bytes) {
  std::memset(bytes, 0, kJournalHeaderSize);
  std::memcpy(bytes, kMagic, kMagicSize);
  put_be64(bytes + kHhSequence, h.sequence);
  bytes[kHhState] = static_cast<uint8_t>(h.state);
  bytes[kHhMode] = static_cast<uint8_t>(h.mode);
  put_be16(bytes + kHhFiles, static_cast<uint16_t>(h.files));
  put_be32(bytes + kHhTableBytes, static_cast<uint32_t>(h.table_bytes));
  put_be64(bytes + kHhStreamBytes, static_cast<uint64_t>(h.stream_bytes));
  put_be64(bytes + kHhChecksum, h.checksum);
  put_be32(bytes + kHhStreamOffset, static_cast<uint32_t>(h.stream_offset));
}

bool decode_journal_header(const uint8_t* bytes, JournalHeader* h) {
  if (std::memcmp(bytes, kMagic, kMagicSize) != 0) return false;
  h->sequence = get_be64(bytes + kHhSequence);
  h->state = static_cast<char>(bytes[kHhState]);
  h->mode = static_cast<char>(bytes[kHhMode]);
  h->files = get_be16(bytes + kHhFiles);
  h->table_bytes = static_cast<int>(get_be32(bytes + kHhTableBytes));
  h->stream_bytes = static_cast<int64_t>(get_be64(bytes + kHhStreamBytes));
  h->checksum = get_be64(bytes + kHhChecksum);
  h->stream_offset = static_cast<int>(get_be32(bytes + kHhStreamOffset));
  return h->table_bytes >= 0 && h->table_bytes <= kJournalTableRoom && h->stream_bytes >= 0 &&
         h->stream_offset >= kJournalHeaderSize + h->table_bytes;
}

void append_file_entry(const JournalFileEntry& file, std::vector<uint8_t>& table) {
  const size_t at = table.size();
  table.resize(at + 2 + file.path.size() + 8);
  put_be16(table.data() + at, static_cast<uint16_t>(file.path.size()));
  std::memcpy(table.data() + at + 2, file.path.data(), file.path.size());
  put_be64(table.data() + at + 2 + file.path.size(), static_cast<uint64_t>(file.size_before));
}

bool decode_file_table(const uint8_t* bytes, int length, int files,
                       std::vector<JournalFileEntry>* out) {
  out->clear();
  int at = 0;
  for (int i = 0; i < files; ++i) {
    if (length - at < 2) return false;
    const int path_length = get_be16(bytes + at);
    if (length - at - 2 < path_length + 8) return false;
    JournalFileEntry f;
    f.path.assign(reinterpret_cast<const char*>(bytes + at + 2), static_cast<size_t>(path_length));
    f.size_before = static_cast<int64_t>(get_be64(bytes + at + 2 + path_length));
    out->push_back(f);
    at += 2 + path_length + 8;
  }
  return at == length;
}

void append_page_entry(int file, int64_t offset, const uint8_t* bytes, int length,
                       std::vector<uint8_t>& stream) {
  const size_t at = stream.size();
  stream.resize(at + kJournalEntryHead + static_cast<size_t>(length));
  uint8_t* p = stream.data() + at;
  put_be16(p, static_cast<uint16_t>(file));
  put_be64(p + 2, static_cast<uint64_t>(offset));
  put_be32(p + 10, static_cast<uint32_t>(length));
  std::memcpy(p + kJournalEntryHead, bytes, static_cast<size_t>(length));
}

uint64_t checksum_entry(uint64_t stream_sum, const uint8_t* entry, int length) {
  return mix_bytes(stream_sum, entry, length);
}

uint64_t journal_checksum(const uint8_t* header, const uint8_t* table, int table_bytes,
                          uint64_t stream_sum) {
  uint8_t sum[8];
  put_be64(sum, stream_sum);
  uint64_t h = mix_bytes(0x6A09E667F3BCC908ull, header, kSummedHeader);
  h = mix_bytes(h, header + kHhStreamOffset, kJournalHeaderSize - kHhStreamOffset);
  h = mix_bytes(h, table, table_bytes);
  return mix_bytes(h, sum, 8);
}

int read_journal_head(int file, JournalHeader* header, std::vector<JournalFileEntry>* files,
                      bool* whole) {
  *whole = false;
  uint8_t bytes[kJournalHeaderSize];
  int count = 0;
  int e = raw_read(file, 0, bytes, kJournalHeaderSize, &count);
  if (e != 0) return e;
  if (count < kJournalHeaderSize || !decode_journal_header(bytes, header)) return 0;
  std::vector<uint8_t> table(static_cast<size_t>(header->table_bytes));
  e = read_exactly(file, kJournalHeaderSize, table.data(), header->table_bytes);
  if (e == EIO) return 0;
  if (e != 0) return e;
  *whole = decode_file_table(table.data(), header->table_bytes, header->files, files);
  return 0;
}

int journal_stream_whole(int file, const JournalHeader& header, bool* whole) {
  *whole = false;
  uint8_t head[kJournalHeaderSize];
  int e = read_exactly(file, 0, head, kJournalHeaderSize);
  if (e != 0) return e == EIO ? 0 : e;
  std::vector<uint8_t> table(static_cast<size_t>(header.table_bytes));
  e = read_exactly(file, kJournalHeaderSize, table.data(), header.table_bytes);
  if (e != 0) return e == EIO ? 0 : e;
  uint64_t sum = kStreamSumStart;
  bool walked = false;
  e = walk_stream(file, header, &walked, [&](const uint8_t* entry, int length) {
    sum = checksum_entry(sum, entry, length);
    return 0;
  });
  if (e != 0) return e == EIO ? 0 : e;
  *whole =
      walked && journal_checksum(head, table.data(), header.table_bytes, sum) == header.checksum;
  return 0;
}

int put_back_journal(int file, const JournalHeader& header,
                     const std::vector<JournalFileEntry>& files, std::string* failed_path) {
  failed_path->clear();
  std::map<int, int> opened;
  // Readers that copy without locks are sent to the lock path while the
  // before-images go back (platform/change_counters.h).
  std::vector<ChangeMark> marks(files.size());
  auto open_file = [&](int index, int* raw) {
    auto it = opened.find(index);
    if (it != opened.end()) {
      *raw = it->second;
      return 0;
    }
    const char* path = files[static_cast<size_t>(index)].path.c_str();
    int e = change_begin_path(path, &marks[static_cast<size_t>(index)]);
    if (e == 0) e = raw_open(path, false, raw);
    if (e == 0) opened[index] = *raw;
    return e;
  };
  int error = 0;
  bool walked = false;
  int e = walk_stream(file, header, &walked, [&](const uint8_t* entry, int length) {
    const int index = get_be16(entry);
    if (index >= static_cast<int>(files.size())) return EINVAL;
    int raw = -1;
    int status = open_file(index, &raw);
    int count = 0;
    if (status == 0) {
      status = raw_write(raw, static_cast<int64_t>(get_be64(entry + 2)), entry + kJournalEntryHead,
                         length - kJournalEntryHead, &count);
      if (status == 0 && count != length - kJournalEntryHead) status = EIO;
    }
    if (status != 0) *failed_path = files[static_cast<size_t>(index)].path;
    return status;
  });
  if (e == 0 && !walked) e = EINVAL;
  error = e;
  for (size_t i = 0; i < files.size() && error == 0; ++i) {
    if (files[i].size_before == kSizeNotGrown) continue;
    int raw = -1;
    int status = open_file(static_cast<int>(i), &raw);
    int64_t size = 0;
    if (status == 0) status = raw_size(raw, &size);
    if (status == 0 && size > files[i].size_before)
      status = raw_truncate(raw, files[i].size_before);
    if (status != 0) {
      *failed_path = files[i].path;
      error = status;
    }
  }
  for (const auto& [index, raw] : opened) {
    const int status = raw_sync(raw);
    if (error == 0 && status != 0) {
      *failed_path = files[static_cast<size_t>(index)].path;
      error = status;
    }
    raw_close(raw);
  }
  for (ChangeMark& m : marks) change_end_path(&m);
  return error;
}

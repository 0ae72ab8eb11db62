/*
 * Writes and reads a tar (ustar) backup archive of plain files, checking every header, padding and
 * end block on the way back. The writer goes create, then begin_member, add and end_member for
 * each file, then finish; its bytes gather in one buffer that flush writes at a running offset.
 * The reader goes open, then next for each member and read for its data until the end blocks. Both
 * count down the bytes the current member still owes, and that count decides which call is valid
 * and where the next header lies.
 */
#include "tools/backup_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/raw_files.h"
#include "records/restore_journal.h"

namespace {

// Byte offsets of the ustar header fields that are written or checked here. begin_member leaves
// the fields not listed as zeros.
constexpr int kAtName = 0;
constexpr int kAtMode = 100;
constexpr int kAtOwner = 108;
constexpr int kAtGroup = 116;
constexpr int kAtSize = 124;
constexpr int kAtModified = 136;
constexpr int kAtChecksum = 148;
constexpr int kAtType = 156;
constexpr int kAtMagic = 257;
constexpr int kAtVersion = 263;
constexpr int kAtPrefix = 345;
constexpr int kPrefixSize = 155;
constexpr int kChecksumSize = 8;
// The terminating NUL is part of the magic: six bytes are copied and compared, so a header with
// "ustar" followed by a blank is refused.
constexpr char kMagic[] = "ustar";
constexpr size_t kWriteChunk = size_t{1} << 20;

// Fills from the last digit back, so unused places become leading zeros: width 8 and 0644 give
// "0000644" and a NUL. Digits that do not fit are dropped at the high end, so the caller keeps the
// value in range.
void put_octal(uint8_t* field, int width, uint64_t value) {
  // width - 1 digits and a NUL.
  for (int i = width - 2; i >= 0; --i) {
    field[i] = static_cast<uint8_t>('0' + (value & 7));
    value >>= 3;
  }
  field[width - 1] = 0;
}

// Takes leading blanks, at least one octal digit, then only NULs or blanks up to the width. On
// false, *value may hold a partial number.
bool get_octal(const uint8_t* field, int width, uint64_t* value) {
  *value = 0;
  int i = 0;
  while (i < width && field[i] == ' ') ++i;
  const int first = i;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Another shift by three would push set bits out of the top.
    if (*value > (UINT64_MAX >> 3)) return false;
    *value = (*value << 3) | static_cast<uint64_t>(field[i] - '0');
  }
  if (i == first) return false;
  for (; i < width; ++i)
    if (field[i] != 0 && field[i] != ' ') return false;
  return true;
}

// The checksum field counts as eight blanks whatever it holds, so the sum is the same before the
// field is filled and when it is read back.
uint64_t header_sum(const uint8_t* header) {
  uint64_t sum = 0;
  for (int i = 0; i < kArchiveBlock; ++i) {
    const bool in_field = i >= kAtChecksum && i < kAtChecksum + kChecksumSize;
    sum += in_field ? static_cast<uint8_t>(' ') : header[i];
  }
  return sum;
}

bool all_zero(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// The outer remainder turns a full block into none: with tar's 512-byte blocks, 1000 needs 24
// bytes and 1024 needs 0.
int64_t padding_of(int64_t size) { return (kArchiveBlock - size % kArchiveBlock) % kArchiveBlock; }

}  // namespace

ArchiveWriter::~ArchiveWriter() { close(); }

int ArchiveWriter::create(const std::string& path) {
  close();
  int e = raw_open(path.c_str(), true, &file_);
  // Without this, bytes of a longer existing file would stay behind the end blocks, and the reader
  // would refuse the archive.
  if (e == 0) e = raw_truncate(file_, 0);
  if (e != 0) close();
  at_ = 0;
  buffer_.clear();
  buffer_.reserve(kWriteChunk);
  return e;
}

// The offset moves and the buffer empties only after a complete write, so a failed flush leaves
// both as they were. A short write counts as EIO.
int ArchiveWriter::flush() {
  if (buffer_.empty()) return 0;
  int count = 0;
  const int e = raw_write(file_, at_, buffer_.data(), static_cast<int>(buffer_.size()), &count);
  if (e != 0) return e;
  if (count != static_cast<int>(buffer_.size())) return EIO;
  at_ += count;
  buffer_.clear();
  return 0;
}

// Fills the buffer to exactly kWriteChunk before flushing, so it never outgrows its reserve. With
// an empty buffer, 2.5 MiB makes two writes and leaves half a MiB waiting.
int ArchiveWriter::put(const uint8_t* bytes, size_t length) {
  while (length > 0) {
    const size_t n = std::min(length, kWriteChunk - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    bytes += n;
    length -= n;
    if (buffer_.size() == kWriteChunk) {
      if (const int e = flush(); e != 0) return e;
    }
  }
  return 0;
}

// The size goes into the header ahead of the data, so it must be known here and add must then
// supply exactly that many bytes. The name must be shorter than its field, which leaves room for
// the NUL that next looks for.
int ArchiveWriter::begin_member(const std::string& name, int64_t size, int64_t modified) {
  if (file_ < 0) return EBADF;
  if (name.empty() || name.size() >= static_cast<size_t>(kArchiveNameSize) || size < 0 ||
      size > kArchiveMaxMember || in_member_) {
    return EINVAL;
  }
  uint8_t h[kArchiveBlock] = {};
  std::memcpy(h + kAtName, name.data(), name.size());
  put_octal(h + kAtMode, 8, 0644);
  put_octal(h + kAtOwner, 8, 0);
  put_octal(h + kAtGroup, 8, 0);
  put_octal(h + kAtSize, 12, static_cast<uint64_t>(size));
  put_octal(h + kAtModified, 12, static_cast<uint64_t>(std::max<int64_t>(modified, 0)));
  h[kAtType] = '0';
  std::memcpy(h + kAtMagic, kMagic, 6);
  h[kAtVersion] = '0';
  h[kAtVersion + 1] = '0';
  // Must come after all other fields are set, as they enter the sum. Six digits, a NUL and a blank
  // fill the field; the largest sum of a 512-byte block, 512 x 255 = 130560, is 377000 in octal
  // and fits.
  put_octal(h + kAtChecksum, 7, header_sum(h));
  h[kAtChecksum + 7] = ' ';
  if (const int e = put(h, sizeof h); e != 0) return e;
  in_member_ = true;
  member_left_ = member_size_ = size;
  return 0;
}

int ArchiveWriter::add(const uint8_t* bytes, size_t length) {
  if (file_ < 0) return EBADF;
  // More bytes than declared would lie where the reader expects padding or the next header.
  if (!in_member_ || static_cast<int64_t>(length) > member_left_) return EINVAL;
  member_left_ -= static_cast<int64_t>(length);
  return put(bytes, length);
}

// Refused until every declared byte has been added; an empty member needs no add and gets no
// padding.
int ArchiveWriter::end_member() {
  if (!in_member_ || member_left_ != 0) return EINVAL;
  static const uint8_t kZeros[kArchiveBlock] = {};
  in_member_ = false;
  return put(kZeros, static_cast<size_t>(padding_of(member_size_)));
}

// Writes the two zero blocks that mark the end, then empties the buffer before durable_file, which
// sees only what has reached the file. The file stays open.
int ArchiveWriter::finish() {
  if (file_ < 0) return EBADF;
  if (in_member_) return EINVAL;
  static const uint8_t kZeros[2 * kArchiveBlock] = {};
  int e = put(kZeros, sizeof kZeros);
  if (e == 0) e = flush();
  if (e == 0) e = durable_file(file_);
  return e;
}

// Does not write what is still in the buffer: an archive closed without finish lacks its tail.
void ArchiveWriter::close() {
  if (file_ >= 0) raw_close(file_);
  file_ = -1;
  in_member_ = false;
  member_left_ = member_size_ = 0;
}

ArchiveReader::~ArchiveReader() {
  if (file_ >= 0) raw_close(file_);
}

int ArchiveReader::open(const std::string& path) {
  if (file_ >= 0) raw_close(file_);
  file_ = -1;
  at_ = member_left_ = padding_ = 0;
  member_.clear();
  problem_.clear();
  int e = raw_open_reading(path.c_str(), &file_);
  if (e == 0) e = raw_size(file_, &size_);
  return e;
}

// EBADMSG marks a damaged archive, with the explanation in problem_, apart from the error codes of
// the file calls.
int ArchiveReader::fault(const std::string& text) {
  problem_ = text;
  return EBADMSG;
}

// Repeats short reads until the length is met or the file ends. The end of the file is no error
// here: callers compare *got with what they asked for.
int ArchiveReader::read_at(int64_t offset, uint8_t* bytes, size_t length, size_t* got) {
  *got = 0;
  while (*got < length) {
    // The count is passed as an int, so one request is held to 2^30 bytes.
    const int n = static_cast<int>(std::min<size_t>(length - *got, size_t{1} << 30));
    int count = 0;
    const int e = raw_read(file_, offset + static_cast<int64_t>(*got), bytes + *got, n, &count);
    if (e != 0) return e;
    if (count == 0) break;
    *got += static_cast<size_t>(count);
  }
  return 0;
}

// Runs from both read and next; once the padding is passed, a second call changes nothing.
int ArchiveReader::finish_member() {
  // What the caller left of the member is skipped, its padding checked.
  at_ += member_left_;
  member_left_ = 0;
  if (padding_ == 0) return 0;
  uint8_t pad[kArchiveBlock];
  size_t got = 0;
  if (const int e = read_at(at_, pad, static_cast<size_t>(padding_), &got); e != 0) return e;
  if (got < static_cast<size_t>(padding_)) {
    return fault("the archive is cut off at byte " + std::to_string(at_ + got) +
                 ", in the padding after " + member_);
  }
  if (!all_zero(pad, got)) {
    return fault("byte " + std::to_string(at_) + " to " + std::to_string(at_ + padding_ - 1) +
                 " after " + member_ + " should be zeros");
  }
  at_ += padding_;
  padding_ = 0;
  return 0;
}

// On the end blocks the offset stays where it is, so a further call reports the end again.
int ArchiveReader::next(ArchiveMember* member, bool* end) {
  *end = false;
  if (file_ < 0) return EBADF;
  if (const int e = finish_member(); e != 0) return e;
  const std::string after = member_.empty() ? "at its start" : "after " + member_;
  uint8_t h[kArchiveBlock];
  size_t got = 0;
  if (const int e = read_at(at_, h, sizeof h, &got); e != 0) return e;
  if (got < sizeof h) {
    return fault("the archive is cut off at byte " + std::to_string(at_ + got) + ", " + after +
                 (got == 0 ? " (it ends without its end blocks)" : ", in a header"));
  }
  if (all_zero(h, sizeof h)) {
    if (const int e = read_at(at_ + kArchiveBlock, h, sizeof h, &got); e != 0) return e;
    if (got < sizeof h || !all_zero(h, sizeof h)) {
      return fault(got < sizeof h
                       ? "the archive is cut off at byte " +
                             std::to_string(at_ + kArchiveBlock + got) + ", in its end blocks"
                       : "the header at byte " + std::to_string(at_) + ", " + after +
                             ", is all zeros but the archive does not end there");
    }
    // What follows the end blocks may only be zeros (a tape's blocking).
    for (int64_t at = at_ + 2 * kArchiveBlock; at < size_; at += kArchiveBlock) {
      // The last piece may be shorter than a block.
      const size_t n = static_cast<size_t>(std::min<int64_t>(kArchiveBlock, size_ - at));
      if (const int e = read_at(at, h, n, &got); e != 0) return e;
      if (!all_zero(h, got)) {
        return fault("byte " + std::to_string(at) + " follows the end of the archive");
      }
    }
    *end = true;
    member_.clear();
    return 0;
  }
  uint64_t stored = 0;
  if (!get_octal(h + kAtChecksum, kChecksumSize, &stored) || stored != header_sum(h)) {
    // Its name may be what is damaged, but is most likely whole.
    std::string named;
    // A NUL inside the field is needed before the name can be read as a string.
    if (std::memchr(h + kAtName, 0, kArchiveNameSize) != nullptr && h[kAtName] != 0) {
      std::string name = reinterpret_cast<const char*>(h + kAtName);
      for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
      named = " (it names " + name + ")";
    }
    return fault("the header at byte " + std::to_string(at_) + ", " + after + ", is damaged" +
                 named + ": its checksum does not match");
  }
  uint64_t size = 0;
  bool named = std::memchr(h + kAtName, 0, kArchiveNameSize) != nullptr && h[kAtName] != 0;
  // Only printable ASCII without blanks is accepted as a name.
  for (int i = kAtName; named && h[i] != 0; ++i) named = h[i] > 0x20 && h[i] < 0x7f;
  // A type of 0 is the older tar mark for a plain file. The prefix must be empty, since the name
  // is taken from the name field alone.
  if (std::memcmp(h + kAtMagic, kMagic, 6) != 0 || h[kAtVersion] != '0' ||
      h[kAtVersion + 1] != '0' || (h[kAtType] != '0' && h[kAtType] != 0) || !named ||
      !all_zero(h + kAtPrefix, kPrefixSize) || !get_octal(h + kAtSize, 12, &size) ||
      size > static_cast<uint64_t>(kArchiveMaxMember)) {
    return fault("the header at byte " + std::to_string(at_) + ", " + after +
                 ", is not a plain file's header of a backup");
  }
  member_ = reinterpret_cast<const char*>(h + kAtName);
  member->name = member_;
  member->size = static_cast<int64_t>(size);
  member->header_offset = at_;
  at_ += kArchiveBlock;
  member_left_ = member->size;
  padding_ = padding_of(member->size);
  // Finds a cut-off member before any of its data is handed out; missing padding shows up later,
  // in finish_member.
  if (at_ + member->size > size_) {
    return fault("the archive is cut off in " + member_ + ": it holds " +
                 std::to_string(std::max<int64_t>(size_ - at_, 0)) + " of its " +
                 std::to_string(member->size) + " bytes");
  }
  return 0;
}

// Zero bytes with a result of 0 mean the member is complete and its padding checked, provided the
// caller asks for more than zero bytes. Less than asked is normal at the member's end.
int ArchiveReader::read(uint8_t* bytes, size_t length, size_t* got) {
  *got = 0;
  if (member_left_ == 0) return finish_member();
  const size_t n =
      static_cast<size_t>(std::min<int64_t>(member_left_, static_cast<int64_t>(length)));
  if (const int e = read_at(at_, bytes, n, got); e != 0) return e;
  if (*got < n) {
    return fault("the archive is cut off in " + member_ + " at byte " +
                 std::to_string(at_ + static_cast<int64_t>(*got)));
  }
  at_ += static_cast<int64_t>(n);
  member_left_ -= static_cast<int64_t>(n);
  return 0;
}

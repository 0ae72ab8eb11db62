#pragma once
// The archive a backup is written as: one file in the POSIX tar form
// (ustar), so that it is copied, moved and kept as one thing, published in
// one rename, and read back by tar itself when it must be.
//
// Each member is a 512-byte header, its bytes and zeros up to the next
// 512-byte boundary; two blocks of zeros end the archive. The writer writes
// only regular files with short names; the reader takes only what the
// writer writes and says where anything else begins: a header whose
// checksum, magic or fields are wrong, padding that is not zeros, an
// archive cut off before its end or with bytes after it.
//
// Header (the fields used; numbers are octal digits ended by a NUL):
// Offset  Size  Meaning
//    0    100   name, NUL-padded
//  100      8   mode "0000644"
//  108      8   owner "0000000"
//  116      8   group "0000000"
//  124     12   size in bytes
//  136     12   modification time, seconds since 1970
//  148      8   checksum: the sum of the header's bytes with this field
//               taken as blanks, six digits, NUL, blank
//  156      1   type '0', a regular file
//  257      6   "ustar" and a NUL
//  263      2   "00"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kArchiveBlock = 512;
constexpr int kArchiveNameSize = 100;
// Sizes are eleven octal digits.
constexpr int64_t kArchiveMaxMember = (int64_t{1} << 33) - 1;

// Writes an archive member by member through the platform's files, so that
// every write counts for the fault injection. Every routine returns 0 or an
// errno value.
class ArchiveWriter {
 public:
  ArchiveWriter() = default;
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;
  ~ArchiveWriter();

  // Makes `path` anew (a file already there is emptied).
  int create(const std::string& path);
  // A member of `size` bytes, whose bytes follow through add.
  int begin_member(const std::string& name, int64_t size, int64_t modified);
  int add(const uint8_t* bytes, size_t length);
  // EINVAL when fewer or more bytes than announced were added.
  int end_member();
  // The end blocks, then everything to the disk. The file stays open until
  // close.
  int finish();
  void close();
  int64_t bytes_written() const { return at_ + static_cast<int64_t>(buffer_.size()); }

 private:
  int put(const uint8_t* bytes, size_t length);
  int flush();
  int file_ = -1;
  bool in_member_ = false;
  int64_t at_ = 0;  // of the file, where the buffer goes
  std::vector<uint8_t> buffer_;
  int64_t member_left_ = 0;
  int64_t member_size_ = 0;
};

struct ArchiveMember {
  std::string name;
  int64_t size = 0;
  int64_t header_offset = 0;
};

// Reads an archive member by member. Faults of the archive come back as
// EBADMSG with `problem()` saying what is wrong and at which byte.
class ArchiveReader {
 public:
  ArchiveReader() = default;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader();

  int open(const std::string& path);
  // The next member's header (the rest of the member before it is skipped);
  // `end` is set, and the archive checked to end there, after the last.
  int next(ArchiveMember* member, bool* end);
  // Up to `length` bytes of the member in hand; *got 0 at its end, after
  // which its padding has been checked.
  int read(uint8_t* bytes, size_t length, size_t* got);
  const std::string& problem() const { return problem_; }
  int64_t size() const { return size_; }

 private:
  int fault(const std::string& text);
  int read_at(int64_t offset, uint8_t* bytes, size_t length, size_t* got);
  int finish_member();

  int file_ = -1;
  int64_t size_ = 0;
  int64_t at_ = 0;  // the next byte of the member in hand, or the next header
  int64_t member_left_ = 0;
  int64_t padding_ = 0;
  std::string member_;
  std::string problem_;
};

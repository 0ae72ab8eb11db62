/*
 * Measures the least time a report's input and output could take, to set against the report's own
 * time. Records are first noted as places in files, each named once and kept in the order first
 * met; a later pass reads those places straight from the files, and another writes the finished
 * report's bytes to a copy. Opening files and loading the report stay outside the clocks. A failed
 * open, read or write ends the process, so a time that is returned stands for a complete pass.
 */
#include "bench/report_floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/dos_files.h"
#include "services/file_slot.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "report floor: %s %s\n", what, path.c_str());
  std::exit(1);
}

}  // namespace

// Files are told apart by path, not by handle, so a record read through two handles on one path
// counts once. paths and seen_ grow together, and one index serves both.
void ReportFloor::note(int handle, int32_t record) {
  const FileSlot* slot = slot_of(handle);
  if (slot == nullptr || record <= 0) return;
  const std::string path = dos_file_path(handle);
  int file = 0;
  while (file < static_cast<int>(paths.size()) && paths[static_cast<size_t>(file)] != path) ++file;
  if (file == static_cast<int>(paths.size())) {
    paths.push_back(path);
    seen_.emplace_back();
  }
  std::vector<uint8_t>& seen = seen_[static_cast<size_t>(file)];
  // One bit stands for each record number: record 10 is bit 2 of byte 1. The map grows only as far
  // as the highest record noted.
  const size_t byte = static_cast<size_t>(record) / 8;
  if (seen.size() <= byte) seen.resize(byte + 1, 0);
  const uint8_t bit = static_cast<uint8_t>(1u << (record % 8));
  if ((seen[byte] & bit) != 0) return;
  seen[byte] |= bit;
  // Widened before the multiplication, as an offset can pass the range of 32 bits: record 3000000
  // of 1000 bytes lies at 3000000000.
  records.push_back({file, int64_t{record} * slot->record_length, slot->record_length});
}

double ReportFloor::read_records() const {
  std::vector<int> fds;
  for (const std::string& path : paths) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path);
    fds.push_back(fd);
  }
  // Each record is read to the start of this one buffer, so a record may be at most 65536 bytes
  // long.
  std::vector<uint8_t> buffer(65536);
  const auto start = std::chrono::steady_clock::now();
  for (const Place& p : records) {
    // pread takes the offset itself, which saves a seek call for each record. A short read counts
    // as a failure too.
    if (pread(fds[static_cast<size_t>(p.file)], buffer.data(), static_cast<size_t>(p.size),
              p.offset) != p.size) {
      fail("cannot read", paths[static_cast<size_t>(p.file)]);
    }
  }
  const double seconds = since(start);
  for (int fd : fds) close(fd);
  return seconds;
}

double ReportFloor::write_bytes(const std::string& report, const std::string& copy,
                                int64_t* bytes) {
  std::ifstream in(report, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *bytes = static_cast<int64_t>(all.size());
  const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot make", copy);
  const auto start = std::chrono::steady_clock::now();
  // One write (the kernel takes at most about 2 GB at once; beyond, more).
  for (size_t done = 0; done < all.size();) {
    const ssize_t n = write(fd, all.data() + done, all.size() - done);
    // A partial write goes round again from where it stopped; a result of 0 fails as well, or the
    // loop might never end.
    if (n <= 0) fail("cannot write", copy);
    done += static_cast<size_t>(n);
  }
  const double seconds = since(start);
  close(fd);
  return seconds;
}

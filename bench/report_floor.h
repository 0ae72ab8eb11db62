#pragma once
// The physical floor of a report: the plain preads of the records it must
// read, each once, and one write of the bytes it prints, timed in the same
// run as the report. The records are noted while a walk of the report's
// files in its order reads them through the record layer.
#include <cstdint>
#include <string>
#include <vector>

struct ReportFloor {
  struct Place {
    int file;  // index in `paths`
    int64_t offset;
    int size;
  };
  std::vector<std::string> paths;
  std::vector<Place> records;

  // Notes record `record` of the file open as `handle` (a record already
  // noted is not noted again).
  void note(int handle, int32_t record);

  // Preads every noted record, in the order noted, through descriptors of
  // its own; seconds spent. Exits the process when a read fails.
  double read_records() const;

  // Writes the bytes of `report` (read first, untimed) to `copy` with one
  // write; seconds spent, and the bytes in `bytes`.
  static double write_bytes(const std::string& report, const std::string& copy, int64_t* bytes);

 private:
  std::vector<std::vector<uint8_t>> seen_;  // per file: noted records, one bit each
};

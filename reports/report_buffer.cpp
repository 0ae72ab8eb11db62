/*
 * Gathers report bytes in one static block and sends them to the destination set at the time of
 * the flush, not of the add. Callers must therefore flush or drop before they change the
 * destination.
 */
#include "reports/report_buffer.h"

#include <cstdint>
#include <cstring>

#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "services/file_op.h"
#include "services/output_ops.h"

namespace {

char block[kReportBlockSize];
int used = 0;

}  // namespace

void report_buffer_add(const char* bytes, int length) {
  while (length > 0) {
    if (used == kReportBlockSize) report_buffer_flush();
    int n = kReportBlockSize - used;
    if (n > length) n = length;
    std::memcpy(block + used, bytes, static_cast<size_t>(n));
    used += n;
    bytes += n;
    length -= n;
  }
}

void report_buffer_flush() {
  if (used == 0) return;
  const ReportOutput& r = report_output;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
  const int length = used;
  // Emptied before the write, so the block is forgotten whether it is written, fails or meets a
  // closed file; length keeps the count for the write.
  used = 0;
  int status = kFopOk;
  switch (r.destination) {
    case kDestFile:
      if (r.output_handle == kOutputClosed) return;
      status = output_write(r.output_handle, bytes, length);
      break;
    case kDestPrinter:
    case kDestPrinterMode:
      status = file_print(bytes, length);
      break;
    default:
      return;
  }
  if (status != kFopOk) report_output_failed();
}

void report_buffer_drop() { used = 0; }

int report_buffer_size() { return used; }

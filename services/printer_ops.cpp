/*
 * Drives the single print device, whose state is print_device; a handle of -1 means none is open.
 * open_printer chooses the device name and the way of attaching by os_type, and close_printer ends
 * the job by os_type and by whether the handle is the standard printer's. print_bytes writes to
 * the open device, or opens printer 0 just for one write. Failed writes and closes leave their
 * error in last_error, which a later success does not clear.
 */
#include "services/printer_ops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_files.h"
#include "platform/printer_port.h"
#include "services/file_op.h"
#include "services/fixed_text.h"
#include "services/output_ops.h"
#include "services/run_context.h"
#include "services/system_state.h"

PrintDevice print_device = {-1, 0, "", 0};

namespace {

int last_error = 0;

constexpr int kParallelPorts = 3;
constexpr int kNetWarePrinters = 3;
constexpr int kBiosSelect = 0x94;
constexpr int kBiosRelease = 0x99;
constexpr int kBiosEnd = 0x84;
constexpr int kBiosFlush = 0x6300;
constexpr int kBiosAllPrinters = 255;
constexpr char kStandardPrinter[] = "PRN";

// Port numbers run on from the parallel to the serial ports: 1 to 3 give LPT1 to LPT3, 4 gives
// COM1 and 5 gives COM2.
void set_port_name(int n) {
  if (n > kParallelPorts)
    std::snprintf(print_device.device_name, kDeviceNameSize, "COM%d", n - kParallelPorts);
  else
    std::snprintf(print_device.device_name, kDeviceNameSize, "LPT%d", n);
}

// A print job is named for the program that prints and its company, as a
// print queue lists it: "VNPY12 EMPLOYEE LIST company 01".
void set_job_title() {
  char program[kPrefixSize + 4];
  // The precision stops the prefix at four characters even without a NUL, and the remainder keeps
  // the number to two digits: 112 is shown as 12.
  std::snprintf(program, sizeof program, "%.*s%02d", kPrefixSize - 1, run_context.prefix,
                run_context.program_number % 100);
  std::string text = program;
  // strnlen bounds the read when the title fills its array without a NUL. trim_text drops the
  // trailing blanks and the search below the leading ones, so a blank title adds nothing.
  std::string name =
      trim_text(std::string_view(run_context.title, strnlen(run_context.title, kTitleSize)));
  if (size_t start = name.find_first_not_of(' '); start != std::string::npos)
    text += " " + name.substr(start);
  if (run_context.company[0] != '\0')
    text += " company " + trim_text(std::string_view(run_context.company,
                                                     strnlen(run_context.company, kCompanySize)));
  printer_port_set_job_title(text.c_str());
}

Status open_named_device() {
  int handle = -1;
  set_job_title();
  int e = printer_port_open(user_dir(), print_device.device_name, &handle);
  // A refused target keeps its own status; other errors become kFopNoDevice. The handle stays -1
  // either way, and last_error is not touched by a failed open.
  if (e == EPERM) return kOutputRefused;
  if (e != 0) return kFopNoDevice;
  print_device.handle = handle;
  return kFopOk;
}

// Attaches the standard printer handle to `device`. `failure` is the answer for errors other than
// EPERM, since the OS types report them differently. The fixed handle stored here is what later
// tells close_printer to detach instead of closing.
Status attach_standard(const char* device, Status failure) {
  set_job_title();
  int e = printer_port_attach_standard(user_dir(), device);
  if (e == EPERM) return kOutputRefused;
  if (e != 0) return failure;
  print_device.handle = kDosPrinterHandle;
  return kFopOk;
}

}  // namespace

Status open_printer(int n) {
  ensure_system_checked();
  print_device.printer_number = 0;
  if (n < 0 || n > printer_max) return kFopNoDevice;
  // A device still open is given up for the new one.
  if (print_device.handle != -1) (void)close_printer();
  // The old device must be closed before printer_index changes below: close_printer still passes
  // the old index to the flush on kOsLibraryLocks.
  print_device.printer_number = n;
  print_device.device_name[0] = '\0';
  switch (os_type) {
    case kOsPlainDos:
    case kOsDosNetwork:
    case kOsLibraryLocks:
      // Printer 0 means the first port here, while printer_number keeps the 0 that was asked for.
      if (n == 0) n = 1;
      set_port_name(n);
      print_device.printer_index = n - 1;
      return open_named_device();
    case kOsNetWare:
      if (n > kNetWarePrinters) return kFopNoDevice;
      if (n > 0) {
        // An earlier capture is ended before the new one starts. Captures count from 0 and ports
        // from 1: printer 2 captures 1 and attaches LPT2. Printer 0 skips this and takes the
        // standard printer with index -1.
        netware_end_capture();
        netware_capture(n - 1);
        set_port_name(n);
        print_device.printer_index = n - 1;
        return attach_standard(print_device.device_name, kFopNoDevice);
      }
      print_device.printer_index = -1;
      return attach_standard(kStandardPrinter, kFopNoDevice);
    case kOsVector7F:
      printer_bios_call(kBiosSelect, n);
      printer_bios_call(kBiosRelease, kBiosAllPrinters);
      std::snprintf(print_device.device_name, kDeviceNameSize, "%s", kStandardPrinter);
      print_device.printer_index = n - 1;
      return attach_standard(kStandardPrinter, kFopNoDevice);
    case kOsConcurrentDos:
      if (n == 0) n = 1;
      set_port_name(n);
      print_device.printer_index = n - 1;
      return attach_standard(print_device.device_name, kFopNotAttached);
    default:
      return open_named_device();
  }
}

Status close_printer() {
  if (print_device.handle == -1) return kFopOk;
  switch (os_type) {
    case kOsNetWare:
      netware_end_capture();
      break;
    case kOsVector7F:
      printer_bios_call(kBiosEnd, 0);
      break;
    case kOsLibraryLocks:
      printer_bios_call(kBiosFlush, print_device.printer_index);
      break;
    default:
      break;
  }
  // The printer's answer comes when it has the whole job: a print queue
  // that refuses it, a printer command that fails, a PDF not written.
  int closed = print_device.handle == kDosPrinterHandle ? printer_port_detach_standard()
                                                        : dos_close(print_device.handle);
  // The handle is given up even when closing failed, so a second close finds nothing open and
  // answers kFopOk.
  print_device.handle = -1;
  if (closed != 0) last_error = closed;
  return closed == 0 ? kFopOk : kFopNotAttached;
}

void printer_page_setup(int page_length, bool compressed) {
  if (print_device.handle != -1)
    printer_port_set_page(print_device.handle, page_length, compressed);
}

Status print_bytes(const uint8_t* buffer, int length) {
  int count = 0;
  // With no device open, this one write is a whole job: open, write, close. A device the caller
  // opened stays open after the write, even a failed one.
  if (print_device.handle == -1) {
    if (open_printer(0) != kFopOk) return kFopPrintOpenFailed;
    int e = printer_port_write(print_device.handle, buffer, length, &count);
    if (e != 0) {
      last_error = e;
      // The job is abandoned before the close, so that closing does not finish output that was cut
      // short. The close still follows, to leave no device open, but the write's failure decides
      // the answer.
      abandon_print_jobs();
    }
    Status closed = close_printer();
    return e == 0 ? closed : kFopNotAttached;
  }
  int e = printer_port_write(print_device.handle, buffer, length, &count);
  // A short count without an error is made a failure: 300 of 512 bytes taken gives EIO, and the
  // rest is not sent again.
  if (e == 0 && count < length) e = EIO;
  if (e == 0) return kFopOk;
  last_error = e;
  return kFopNotAttached;
}

int print_last_error() { return last_error; }

const std::string& print_failure_reason() { return printer_port_last_reason(); }

std::string print_last_file() { return printer_port_last_file(); }

void abandon_print_jobs() { printer_port_abandon_jobs(); }

void set_printer_wait(bool (*wait)(long waited_ms)) { printer_port_set_wait_hook(wait); }

// Numbers printers as set_port_name does, with 0 taken as 1, but builds the name in a local buffer
// so that asking about a printer leaves the open print_device unchanged.
std::string printer_description(int printer) {
  char device[kDeviceNameSize];
  int n = printer == 0 ? 1 : printer;
  if (n > kParallelPorts)
    std::snprintf(device, sizeof device, "COM%d", n - kParallelPorts);
  else
    std::snprintf(device, sizeof device, "LPT%d", n);
  return printer_port_describe(user_dir(), device);
}

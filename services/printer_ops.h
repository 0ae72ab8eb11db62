#pragma once
// The print device: file operations 8, 9 and 11.
#include <cstdint>

constexpr int kDeviceNameSize = 16;

struct PrintDevice {
  int handle;  // -1 when no print device is open
  int printer_number;
  char device_name[kDeviceNameSize];  // "LPT1", "COM2", "PRN"
  int printer_index;                  // printer number - 1
};

extern PrintDevice print_device;

// 0, 9 (number out of range, device not available) or 10 (not attached).
int open_printer(int printer);
// 0, or 10 when the printer did not take the job (a print queue that
// refused it, a printer command that failed, a PDF that was not written).
int close_printer();
// What a report tells the printer before it prints: lines a page and
// whether it prints compressed (a PDF printer sets its pages by them).
void printer_page_setup(int page_length, bool compressed);
// 0, or -10 when no device was open and printer 0 could not be opened.
int print_bytes(const uint8_t* buffer, int length);

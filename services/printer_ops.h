#pragma once
// The print device: file operations 8, 9 and 11.
#include <cstdint>
#include <string>

#include "services/status.h"

constexpr int kDeviceNameSize = 16;

struct PrintDevice {
  int handle;  // -1 when no print device is open
  int printer_number;
  char device_name[kDeviceNameSize];  // "LPT1", "COM2", "PRN"
  int printer_index;                  // printer number - 1
};

extern PrintDevice print_device;

// 0, 9 (number out of range, device not available), 10 (not attached), or
// kOutputRefused (services/output_ops.h) for a file or PDF printer whose
// target is one of the installation's files or folders.
Status open_printer(int printer);
// 0, or 10 when the printer did not take the job (a print queue that
// refused it, a printer command that failed or was given up, a PDF that
// was not written).
Status close_printer();
// What a report tells the printer before it prints: lines a page and
// whether it prints compressed (a PDF printer sets its pages by them).
void printer_page_setup(int page_length, bool compressed);
// 0, -10 when no device was open and printer 0 could not be opened, or 10
// when the printer did not take the bytes (a full disk, a command that
// ended or stopped reading).
Status print_bytes(const uint8_t* buffer, int length);

// The Linux error of the last failing write or close of the print device,
// and why its printer command failed in its own words ("" when it said
// nothing).
int print_last_error();
const std::string& print_failure_reason();

// The file the last job wrote (a PDF printer's file once closed, a file
// printer's file), "" for other printers.
std::string print_last_file();

// The jobs open now are given up: a PDF printer writes no file, a printer
// command is stopped.
void abandon_print_jobs();

// Asked while a printer command keeps the station waiting (the
// milliseconds it has taken nothing); false gives the printer up.
void set_printer_wait(bool (*wait)(long waited_ms));

// What printer `printer` is, in a few words ("LPT1.TXT", "PDF file",
// "queue office"), from the devices' configuration.
std::string printer_description(int printer);

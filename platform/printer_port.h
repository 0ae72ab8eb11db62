#pragma once
// Printers by device name ("PRN", "LPT1", "COM2"), looked up in
// PRINTERS.CFG of the user directory, one line a device:
//   LPT1 pipe:lp -d office -o raw    a command fed through a pipe; its words
//                                    are split on blanks, no shell is used
//   LPT2 file:/dev/usb/lp0           a path opened for writing (appended)
//   LPT3 pdf:/srv/print/R%D-%d.pdf   a PDF file of each report (pdf_printer.h,
//                                    report_file.h for the name's %d and %D)
// A device without a line is not available. In a command's words %t stands
// for the job's title (printer_port_set_job_title), which becomes part of
// that one word whatever it holds:
//   LPT1 pipe:lp -d office -t %t
// A pdf: target whose folder is missing or not writable is not available;
// one that cannot write its file at the close fails the close with EIO.
//
// file: and pdf: targets never reach the installation's own files and
// folders (output_file.h).
//
// A printer command that stops reading does not hold the station: while a
// write or the end of the job waits for it, the wait hook is asked every
// moment, and the wait ends when the hook says so; a command that is given
// up is stopped (SIGTERM, then SIGKILL). What a failing command wrote to
// its error output (lp's own reason) is kept for the message.
//
// Routines return 0 or a Linux errno value: ENODEV for a device that is not
// available, EPERM for a file or PDF target that is the installation's,
// EACCES for a file target another station is printing into, EIO for a
// printer command that fails, ETIMEDOUT for one that was given up.
#include <cstdint>
#include <string>

constexpr char kPrintersConfigName[] = "PRINTERS.CFG";

// Opens `device` as a new DOS handle (closing the handle ends the command
// and waits for it; a non-zero exit is EIO). `user_dir` is the prefix of
// PRINTERS.CFG ("" for the current directory).
int printer_port_open(const char* user_dir, const char* device, int* handle);

// Writes to the printer of `handle`; for a printer command, waits while it
// does not read, as the wait hook allows. `count` receives the bytes taken.
int printer_port_write(int handle, const uint8_t* bytes, int length, int* count);

// Asked while a printer command keeps the station waiting, with the
// milliseconds waited since it last took anything; false gives the wait
// up. It may also leave the program. None set: the wait has no end.
using PrinterWaitHook = bool (*)(long waited_ms);
void printer_port_set_wait_hook(PrinterWaitHook hook);

// Why the last printer command failed: the last line it wrote to its error
// output ("" when it said nothing).
const std::string& printer_port_last_reason();

// The file the last job wrote: the PDF of a pdf: target (once closed), the
// file of a file: target.
std::string printer_port_last_file();

// What `device` is, in a few words for the printer prompt: the file name of
// a file: target, "PDF file", "queue office" for lp -d office, "command dd",
// or "not set up".
std::string printer_port_describe(const char* user_dir, const char* device);

// Binds `device` to the standard printer handle 4 (the OS types whose
// printers are attached by the system); detaching ends it.
int printer_port_attach_standard(const char* user_dir, const char* device);
int printer_port_detach_standard();

// The title of the jobs opened from now on: the running program and its
// company. Control characters become blanks.
void printer_port_set_job_title(const char* title);

// What the report on `handle` tells its printer target: lines a page (0: 66)
// and whether it starts in compressed print. Only a pdf: target uses it.
void printer_port_set_page(int handle, int page_length, bool compressed);

// The jobs open now are given up: a PDF of theirs is not written when its
// handle is closed (the process ends by a signal, the report failed) and a
// printer command of theirs is stopped rather than waited for.
void printer_port_abandon_jobs();

// The OS types' printer services. On Linux they answer neutrally.
void netware_capture(int printer_index);
void netware_end_capture();
void printer_bios_call(int function, int argument);

#pragma once
// The bytes of a report to a printer or a file, gathered into blocks and
// sent one block at a time: one write for 64 KB of lines rather than one
// for each line. The screen and the aux port take each line as it comes:
// what the user sees, and when, does not change.
//
// A block goes out when it is full, before anything else goes to the same
// printer (its control strings), when the file is closed (a pause, the end
// of the report) and when the printer is closed. A block that cannot be
// written ends the report there, as report_output_failed says.

constexpr int kReportBlockSize = 64 * 1024;

// Adds `length` bytes for the current destination (a printer or a file).
void report_buffer_add(const char* bytes, int length);

// Sends what is gathered to the destination. A write that fails does not
// return (report_output_failed).
void report_buffer_flush();

// Forgets what is gathered: the report is being left without it.
void report_buffer_drop();

// Bytes gathered and not yet sent (tests).
int report_buffer_size();

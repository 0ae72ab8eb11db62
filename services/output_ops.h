#pragma once
// The file of a report to a file (the F destination): opened by the name as
// typed (its case kept, a relative name from the folder the program was
// started in) and never one of the installation's own files or folders
// (platform/output_file.h). Bytes go out in the blocks the caller hands
// over, with no test for other stations' record locks: the file is held by
// this console alone while it is written.
//
// Routines return a framework error number (0, 1 not found, 4 disk full,
// 7 in use or access denied, 11 another failure) or kOutputRefused.
#include <cstdint>
#include <string>

#include "platform/output_file.h"
#include "services/status.h"

// The name is the installation's, or no file a report can go to;
// output_refusal() says which.
constexpr Status kOutputRefused{-20};

// Opens `name` as `how` says; `handle` receives a DOS handle, `path` (may
// be null) the absolute name written to.
Status output_open(const char* name, OutputOpen how, int* handle, std::string* path);
// Writes all `length` bytes.
Status output_write(int handle, const uint8_t* bytes, int length);
// Closes the handle: a failure to write that shows only now is returned.
Status output_close(int handle);
// Whether the handle's file is a plain file (not a device).
bool output_is_plain_file(int handle);
// Removes the report file `name`.
Status output_remove(const char* name);

// The Linux error of the last failing call above (0 after a success), and
// what it means in a few words for a message ("the disk is full").
int output_last_error();
const char* output_error_text(int error);

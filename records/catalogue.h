#pragma once
// Opening a program's data files through the company's file catalogue: the
// slot, field table and record buffer of every file.
#include <string_view>

#include "services/file_slot.h"
#include "services/status.h"

constexpr int kPlaceOpenFiles = 102;
constexpr Status kMsgNotInCatalogue{37};
constexpr int kMsgNoFileError = 39;

// open_files' answer after an optional file failed.
constexpr Status kOptionalFileFailed{-1};

// Opens the files of |requests| (ended by request_no 0) of company |company|
// of product |prefix|, filling each request's handle_out and the slot of
// its handle. Returns 0; kOptionalFileFailed after an optional file
// (negative request_no) failed; or, when the first request is optional, the catalogue's file_op
// error without a report. A required file that fails does not return: the
// failure is reported at place 102 and the program is left for "P00".
// No arena memory ends the program through out_of_memory (102).
Status open_files(std::string_view prefix, std::string_view company, FileRequest* requests);

// Releases the slots of the files of |requests| (ended by request_no 0) and
// closes their handles; the requests' handle_out keep their values.
void close_files(FileRequest* requests);

// The handle of the open file of |prefix|, |company| and |file_no|, or -1.
// A company of "00" matches any company.
int find_slot(std::string_view prefix, std::string_view company, int file_no);

// The first field of |handle|'s table whose group and field number match;
// 0 in either argument matches anything. Null when none (or no table).
FieldDesc* find_field(int group, int field_no, int handle);

// The directory of the company's work files: the path-table entry named at
// offset 28 of the catalogue's last record, copied into |directory| (52
// bytes). Returns 0; with an empty directory when the catalogue does not
// exist. Otherwise a read error, or -1 when the path index is not in the
// path table (the directory is then empty).
Status work_directory(std::string_view prefix, std::string_view company, char* directory);

#pragma once
// Finding and opening the print layout file: the company's own
// "%s%4s%2sPL.DAT" in AUSER, else the product's default "%s%4s00PL.DAT" in
// AFILES.
#include <cstdint>
#include <string>

#include "services/status.h"

// Opens the layout file of `prefix` and `company` shared. Returns 0 with
// the handle, or the open's failure; `name` is the file opened, or the last
// one tried.
Status open_layout_file(const char* prefix, const char* company, int* handle, std::string* name);

// The number of layout records (the header's fourth number) in `*count`.
// Returns 0 or the read's failure; 5 for a count that cannot be right.
Status read_layout_count(int handle, int32_t* count);

// The file choose_layout keeps open for layout_name while it lists: -1 when
// none.
extern int layout_list_handle;

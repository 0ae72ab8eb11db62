#pragma once
// The shared path table UTPATHTB.DAT in the user directory: a data file of
// 52-byte records; record n (1..255) holds the directory of path index n,
// NUL-terminated, ending with the path separator.
//
// Offset  Size  Meaning
//   0     52    directory text, NUL-terminated
#include <array>
#include <cstdint>
#include <string_view>

#include "services/status.h"

constexpr int kPathRecordSize = 52;
constexpr int kPlacePathTable = 87;
constexpr const char* kPathTableName = "UTPATHTB.DAT";

using PathRecord = std::array<uint8_t, kPathRecordSize>;

// REQUIRES: directory is shorter than 52 characters.
PathRecord make_path_record(std::string_view directory);

constexpr Status kNoSuchPath{-1};

// Copies the directory of path |index| into |directory| (52 bytes, always
// NUL-terminated). Returns 0 when found, kNoSuchPath when the index is 0 or beyond
// the table's highest record, or a file_op error (open failures reported at
// place 87). A missing table is created empty first.
Status path_lookup(int index, char* directory);

// Look-ups that read the table, counted for the tests of a run's file
// opening (two files in one directory read it once).
extern int path_table_reads;

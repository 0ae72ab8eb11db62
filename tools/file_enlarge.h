#pragma once
// vndata enlarge: more record places for a company's data file or index
// file, so that a full file takes adds again. The new places are written as
// free records and the header's capacity is raised, as one unit of the
// record layer's journal: killed or failing at any write, the tool leaves
// every file as it was or wholly enlarged. A data file's indexes are given
// the node places a key of every new place may need in the same unit, so
// that an add into the new places never finds its index full.
#include <cstdint>
#include <ostream>
#include <string>

// PLACES on the command line: a whole number above 0, digits only. A number
// too large for any file comes back as kTooManyPlaces, which no file takes.
constexpr int64_t kTooManyPlaces = int64_t{1} << 40;
bool parse_places(const std::string& text, int64_t& places);

// The most bytes a data or index file may hold: its record numbers address
// it through 32-bit offsets.
constexpr int64_t kMaxFileBytes = 2147483647;

// Adds `places` record places (node places for an index) to catalogue file
// `file` of company `company` in installation folder `dir`, holding the
// file (and a data file's indexes) exclusively. Refuses, changing nothing,
// a file that another station has open, a header that cannot be right, an
// index marked damaged, a capacity beyond kMaxFileBytes and more bytes than
// the disk has free. Returns 0 after saying what grew on `out`, or 1 after
// saying why not on `err`.
int enlarge_file(const std::string& dir, int file, const std::string& company, int64_t places,
                 std::ostream& out, std::ostream& err);

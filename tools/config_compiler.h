#pragma once
// The configuration files of an installation's user directory from their
// sources: station and printer records (UTCONFIG.DAT), the path table
// (UTPATHTB.DAT), the application table (UTAPPLTB.DAT), the printer list
// (PRINTERS.CFG) and a company's data set ("%s%4s%2sDS.DAT").
//
// In every source "${ROOT}" stands for the installation's folder.
//
// Station source, one setting a line, each at most once:
//   description "PC COLOUR"      display_kind N
//   clear "seq"  report_clear "seq"  aux_on "seq"  aux_off "seq"
//   attribute normal|0..5 "seq"
//   key up|down|left|right|f1..f9|delete|backspace|escape "seq"
//   fill|vertical|horizontal|top_left|top_right|bottom_right|bottom_left "c"
//   cursor_lead_in|cursor_separator|cursor_trailer "seq"
//   row_offset N  col_offset N  row_first Y|N  encoding N
// Printer source:
//   description "text"   start MODE "seq"   end MODE "seq"   (modes 0 to 9)
//   the printer record of services/printer_record.h (record 33 + printer
//   number).
// Configuration source (install/config.txt):
//   station FIRST[-LAST] FILE     consoles FIRST to LAST use that station
//   printer FIRST[-LAST] FILE     printers FIRST to LAST
// Paths: INDEX "directory"        each ending with '/', at most 51 characters
// Applications: PREFIX COMPANY    every console's current company of a product
// Printer list: NAME pipe:COMMAND | NAME file:PATH
// Company: company CODE name="..." label="..."
//          program N path=P [code=C]     the program's location and access code
//          access N code=C               a special function's code (100 to 104)
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/path_table.h"
#include "screen/video_state.h"
#include "services/printer_record.h"
#include "services/station_record.h"
#include "tools/source_reader.h"

// Replaces every "${ROOT}" in `text` by `root`.
std::string expand_root(const std::string& text, const std::string& root);

StationRecord compile_station(const std::vector<SourceLine>& lines);
StationRecord compile_printer(const std::vector<SourceLine>& lines);

// Reads the station and printer sources the configuration names (relative to
// `source_dir`) and returns UTCONFIG.DAT. Every console 0 to 31 must have a
// station.
std::vector<uint8_t> compile_config(const std::vector<SourceLine>& lines,
                                    const std::string& source_dir);
std::vector<uint8_t> compile_paths(const std::vector<SourceLine>& lines, const std::string& root);
// The path table of directories by path index (each shorter than a record).
std::vector<uint8_t> path_table_bytes(const std::map<int, std::string>& paths);
std::vector<uint8_t> compile_applications(const std::vector<SourceLine>& lines);
// The printer list with ${ROOT} expanded, checked line by line.
std::string compile_printer_list(const std::vector<SourceLine>& lines, const std::string& root);

struct CompanySource {
  std::string code;
  std::vector<uint8_t> data_set;  // records 0, 1 and 2, 216 bytes each
};
CompanySource compile_company(const std::vector<SourceLine>& lines);

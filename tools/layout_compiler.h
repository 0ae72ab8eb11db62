#pragma once
// The print layout file ("%4s00PL.DAT", the default layouts of a product)
// from its source, and back.
//
// Source form:
//   program P
//   layout N name="..." width=W page=P bottom=B    a layout of program P
//   line L kind=N|R lines=K                        a layout line and its physical lines
//                                                  (0: a line the layout leaves empty)
//   text sub= col= "text"                          literal, at most 24 characters
//   rule sub= col= last= char="-"                  a run of one character
//   field sub= col= number= width= type= [source=V file= rectype= format= round= edit=]
//   repeat count= offsets=0,27,54                  labels across, for a line of kind R
//
// The records are those of reports/layout_record.h.
#include <cstdint>
#include <string>
#include <vector>

#include "reports/layout_record.h"
#include "tools/source_reader.h"

// The print layout file's bytes. Throws SourceError.
std::vector<uint8_t> compile_layouts(const std::vector<SourceLine>& lines);
// The source form of a print layout file; false with `error` when the bytes
// are not one.
bool layouts_source(const std::vector<uint8_t>& bytes, std::string& source, std::string& error);

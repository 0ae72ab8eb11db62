#pragma once
// The screen format file ("%4sSCFM.DAT") from its source, and back.
//
// Source form:
//   program P                   the entries that follow belong to program P
//   section S                   ... and to its section S (1 to 254)
//   area row= col= bottom= right=
//   text row= col= [highlight=H] "text"
//   line row= col= last_row= last_col= [step=] [number_width=] [highlight=H] ["text"]
//   field row= col= number= source=V|D width= type= [format= round= style=
//         mode= show= align= check= file= letter= rectype= category=]
//   check row= col= type= [count= values= | file= letter= | low= high=] [number=]
//   repeat row= col= count=K at=r:c,r:c,...
//   lookup row= col= key= shown= [file= letter= index= align=]
// A section that is drawn needs its area. Within a section the entries are
// kept in the order areas, texts and lines,
// fields, then checks, repeats and look-ups; a check, repeat or look-up
// belongs to the field at its row and column. The compiler sets the
// line-group mark of a section's first field when a repeat follows it, and
// the program's header and the directory.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/source_reader.h"

// The screen format file's bytes. Throws SourceError.
std::vector<uint8_t> compile_screens(const std::vector<SourceLine>& lines);
// The source form of a screen format file; false with `error` when the bytes
// are not a screen format file.
bool screens_source(const std::vector<uint8_t>& bytes, std::string& source, std::string& error);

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
// LayoutRecord (36 bytes, sorted by their first five bytes):
//   offset 0  program        1 layout        2 line (0 = layout header)
//   offset 3  sub-line (0 for line headers and repeats)
//   offset 4  item type: 0 header, 1 literal, 2 rule, 3 field, 5 repeat
//   offset 5  column (from 1)
//   layout header: 8-9 records of the layout, 10-11 value slots,
//                  13 page length, 14 line width, 15-30 name, 31 bottom margin
//   line header:   12 kind 'N' or 'R', 13 physical lines
//   literal:       10-34 text, NUL-terminated
//   rule:          11 last column, 12 character
//   field:         8-9 field number, 10 data file designation, 16 record kind,
//                  17 source, 18 width, 19 value type, 20 decimals, 21 rounding,
//                  22 edit code
//   repeat:        8 labels across, 9- column offset of each label
#include <cstdint>
#include <string>
#include <vector>

#include "tools/source_reader.h"

constexpr int kLayoutRecordSize = 36;
constexpr int kLayProgram = 0;
constexpr int kLayLayout = 1;
constexpr int kLayLine = 2;
constexpr int kLaySubLine = 3;
constexpr int kLayType = 4;
constexpr int kLayColumn = 5;
constexpr int kLayRecordCount = 8;
constexpr int kLaySlotCount = 10;
constexpr int kLayPageLength = 13;
constexpr int kLayLineWidth = 14;
constexpr int kLayName = 15;
constexpr int kLayNameWidth = 16;
constexpr int kLayBottomMargin = 31;
constexpr int kLayLineKind = 12;
constexpr int kLayPhysicalLines = 13;
constexpr int kLayText = 10;
constexpr int kLayTextWidth = 25;
constexpr int kLayRuleLast = 11;
constexpr int kLayRuleChar = 12;
constexpr int kLayFieldNumber = 8;
constexpr int kLayFieldFile = 10;
constexpr int kLayFieldRecordKind = 16;
constexpr int kLayFieldSource = 17;
constexpr int kLayFieldWidth = 18;
constexpr int kLayFieldType = 19;
constexpr int kLayFieldFormat = 20;
constexpr int kLayFieldRounding = 21;
constexpr int kLayFieldEdit = 22;
constexpr int kLayRepeatCount = 8;
constexpr int kLayRepeatOffsets = 9;

constexpr int kItemHeader = 0;
constexpr int kItemText = 1;
constexpr int kItemRule = 2;
constexpr int kItemField = 3;
constexpr int kItemRepeat = 5;

// The print layout file's bytes. Throws SourceError.
std::vector<uint8_t> compile_layouts(const std::vector<SourceLine>& lines);
// The source form of a print layout file; false with `error` when the bytes
// are not one.
bool layouts_source(const std::vector<uint8_t>& bytes, std::string& source, std::string& error);

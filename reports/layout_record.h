#pragma once
// The 36-byte records of a print layout file, on disk and in memory: what
// the layout compiler (tools/layout_compiler.h) writes and the report
// layer reads.
//
// On disk (records 1..N, sorted by their first five bytes; record 0 is the
// 16-byte file header whose fourth 32-bit number is N):
//   offset size meaning
//   0      1    program number
//   1      1    layout number (1-255)
//   2      1    layout line (0 = the layout header)
//   3      1    sub-line (from 1; 0 for line headers and repeat records)
//   4      1    item type: 0 header, 1 literal, 2 rule, 3 field, 5 repeat
//   5      1    column (from 1)
//   layout header: 8-9 records of the layout (header included), 10-11
//     program value slots, 13 page length, 14 line width, 15-30 name,
//     31 bottom margin
//   line header: 12 kind 'N' or 'R', 13 physical lines
//   literal: 10-34 text, at most 24 characters, NUL-terminated
//   rule: 11 last column, 12 character
//   field: 8-9 field number, 10 data file number, 16 record kind, 17 source
//     ('V' program field), 18 print width, 19 value type, 20 decimals,
//     21 rounding, 22 edit code
//   repeat: 8 labels across, 9.. column offset of each label
//
// In memory bytes 0-3 become line, item type, sub-line, column and bytes
// 4-7 the value reference of a program field (screen/field_binding.h);
// every other byte keeps its place. The loaded run ends with 36 bytes FF.
#include <cstdint>

constexpr int kLayoutRecordSize = 36;
constexpr int kLayoutFileHeaderSize = 16;
constexpr int kLayoutKeySize = 5;

constexpr int kDiskLayProgram = 0;
constexpr int kDiskLayLayout = 1;
constexpr int kDiskLayLine = 2;
constexpr int kDiskLaySubLine = 3;
constexpr int kDiskLayType = 4;
constexpr int kDiskLayColumn = 5;

constexpr int kMemLayLine = 0;
constexpr int kMemLayType = 1;
constexpr int kMemLaySubLine = 2;
constexpr int kMemLayColumn = 3;
constexpr int kMemLayValueRef = 4;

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
constexpr int kLayTextChars = 24;
constexpr int kLayTextWidth = 25;  // the text and its NUL
constexpr int kLayRuleLast = 11;
constexpr int kLayRuleChar = 12;
constexpr int kLayFieldNumber = 8;
constexpr int kLayFieldFile = 10;
constexpr int kLayFieldRecordKind = 16;
constexpr int kLayFieldSource = 17;
constexpr int kLayFieldWidth = 18;
// Bytes 17-22 of a field are those of a screen field's entry
// (screen/format_entry.h): the report prints through the field formatter.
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

constexpr uint8_t kLineNormal = 'N';
constexpr uint8_t kLineRepeated = 'R';

// The disk record's bytes 0-5 in their memory places (the value reference
// cleared).
void layout_record_to_memory(const uint8_t* disk, uint8_t* memory);

/*
 * Turns the source lines of print layouts into the bytes of a file of fixed-length records, and
 * such bytes back into source text. Compiling goes through the lines once, with the current
 * program, layout and line deciding where the next item belongs, so the order of the source lines
 * matters. The layouts gather in a sorted map, and records are laid out only after the last line
 * has passed its checks. The attribute tables serve both directions: apply_attrs fills a record
 * from them, attr_words prints a record by them.
 */
#include "tools/layout_compiler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "services/big_endian.h"
#include "tools/entry_schema.h"
#include "tools/framework_file.h"

namespace {

using Record = std::array<uint8_t, kLayoutRecordSize>;

// The lowest value of width= and page= is 1, so a zero byte after apply_attrs means the word was
// left out. bottom= may be 0, which gives the same byte as leaving it out.
const std::vector<EntryAttr> kLayoutAttrs = {
    {"name", kLayName, AttrEncoding::kText, kLayNameWidth},
    {"width", kLayLineWidth, AttrEncoding::kByte, 0, 1, 255},
    {"page", kLayPageLength, AttrEncoding::kByte, 0, 1, 255},
    {"bottom", kLayBottomMargin, AttrEncoding::kByte, 0, 0, 255},
};
// lines= may be 0, so the byte alone cannot tell a given 0 from a missing word; compile_layouts
// looks for the word itself and layouts_source writes the zero out by hand.
const std::vector<EntryAttr> kLineAttrs = {
    {"kind", kLayLineKind, AttrEncoding::kLetter, 0},
    {"lines", kLayPhysicalLines, AttrEncoding::kByte, 0, 0, 255},
};
const std::vector<EntryAttr> kTextAttrs = {
    {"text", kLayText, AttrEncoding::kText, kLayTextWidth},
};
const std::vector<EntryAttr> kRuleAttrs = {
    {"last", kLayRuleLast, AttrEncoding::kByte, 0, 1, 255},
    {"char", kLayRuleChar, AttrEncoding::kLetter, 0},
};
// Of these, compile_layouts insists on width= and type= only; a number= left out stays 0 in the
// record.
const std::vector<EntryAttr> kFieldAttrs = {
    {"number", kLayFieldNumber, AttrEncoding::kBe16, 0, 0, 65535},
    {"file", kLayFieldFile, AttrEncoding::kByte, 0},
    {"rectype", kLayFieldRecordKind, AttrEncoding::kByte, 0},
    {"source", kLayFieldSource, AttrEncoding::kLetter, 0},
    {"width", kLayFieldWidth, AttrEncoding::kByte, 0, 1, 255},
    {"type", kLayFieldType, AttrEncoding::kLetter, 0},
    {"format", kLayFieldFormat, AttrEncoding::kByte, 0},
    {"round", kLayFieldRounding, AttrEncoding::kLetter, 0},
    {"edit", kLayFieldEdit, AttrEncoding::kLetter, 0},
};
// The offsets have the room from their first byte to the end of the record. The limit of 27 on
// count= also bounds the loop in compile_layouts that reads them back.
const std::vector<EntryAttr> kRepeatAttrs = {
    {"count", kLayRepeatCount, AttrEncoding::kByte, 0, 1, 27},
    {"offsets", kLayRepeatOffsets, AttrEncoding::kList, kLayoutRecordSize - kLayRepeatOffsets, 0,
     255},
};

// The record starts as zero bytes, and the checks after apply_attrs count on that: a required
// value that is still 0 was not given.
struct Item {
  Record r{};
  const SourceLine* at = nullptr;
};

// Both maps get their entry when a line is accepted, before any item can refer to it, so later
// look-ups by the current line number find one. The items stay in source order until
// compile_layouts sorts them.
struct Layout {
  Item header;
  std::map<int, int> line_lines;  // line -> physical lines
  std::map<int, char> line_kind;
  std::vector<Item> items;  // line headers and items
};

// Steps `first` past the word it took, so that item_col looks at the word after it and apply_attrs
// starts behind both: with sub=1 col=5, `first` goes from 1 to 3.
int item_sub(const SourceLine& line, size_t& first) {
  if (first < line.words.size() && line.words[first].name == "sub") {
    return parse_int(line, line.words[first++].value, 1, 255, "sub");
  }
  source_fail(line, "needs sub= first");
}

int item_col(const SourceLine& line, size_t& first) {
  if (first < line.words.size() && line.words[first].name == "col") {
    return parse_int(line, line.words[first++].value, 1, 255, "col");
  }
  source_fail(line, "needs col= after sub=");
}

}  // namespace

// Throws at the first fault, so no bytes come back for a source that is partly right. An empty
// source gives a file of record 0 alone, with next_free 1.
std::vector<uint8_t> compile_layouts(const std::vector<SourceLine>& lines) {
  std::map<std::pair<int, int>, Layout> layouts;
  std::set<int> programs;
  int program = -1;
  Layout* layout = nullptr;
  int line_no = -1;
  for (const auto& line : lines) {
    const std::string& word = word_at(line, 0, "kind");
    if (word == "program") {
      program = int_at(line, 1, 0, 255, "program number");
      if (line.words.size() > 2) source_fail(line, "program takes one number");
      if (!programs.insert(program).second)
        source_fail(line, "program " + std::to_string(program) + " given twice");
      // Without this, items after the new program line would still go into the last layout of the
      // program before.
      layout = nullptr;
      continue;
    }
    if (word == "layout") {
      if (program < 0) source_fail(line, "layout before any program");
      int n = int_at(line, 1, 1, 255, "layout number");
      if (layouts.count({program, n}))
        source_fail(line, "layout " + std::to_string(n) + " given twice");
      // A map keeps its elements in place when others are added, so the pointer stays good while
      // further layouts come in.
      layout = &layouts[{program, n}];
      layout->header.at = &line;
      Record& r = layout->header.r;
      r[kDiskLayProgram] = static_cast<uint8_t>(program);
      r[kDiskLayLayout] = static_cast<uint8_t>(n);
      apply_attrs(line, 2, kLayoutAttrs, r.data());
      if (r[kLayLineWidth] == 0 || r[kLayPageLength] == 0)
        source_fail(line, "layout needs width= and page=");
      if (r[kLayBottomMargin] >= r[kLayPageLength])
        source_fail(line, "bottom margin leaves no usable lines");
      // Makes an item that comes before the new layout's first line fail, instead of landing on
      // the last line number of the layout before.
      line_no = -1;
      continue;
    }
    if (!layout) source_fail(line, word + " before any layout");
    const Record& head = layout->header.r;
    const int width = head[kLayLineWidth];
    Item item;
    item.at = &line;
    item.r[kDiskLayProgram] = head[kDiskLayProgram];
    item.r[kDiskLayLayout] = head[kDiskLayLayout];
    if (word == "line") {
      line_no = int_at(line, 1, 1, 255, "line number");
      if (layout->line_lines.count(line_no))
        source_fail(line, "line " + std::to_string(line_no) + " given twice");
      item.r[kDiskLayLine] = static_cast<uint8_t>(line_no);
      apply_attrs(line, 2, kLineAttrs, item.r.data());
      char kind = static_cast<char>(item.r[kLayLineKind]);
      // A kind= left out is a zero byte here and is refused as well.
      if (kind != 'N' && kind != 'R') source_fail(line, "line kind must be N or R");
      bool lines_given = false;
      for (const SourceWord& w : line.words) lines_given = lines_given || w.name == "lines";
      if (!lines_given) source_fail(line, "line needs lines=");
      layout->line_lines[line_no] = item.r[kLayPhysicalLines];
      layout->line_kind[line_no] = kind;
      layout->items.push_back(item);
      continue;
    }
    if (line_no < 0) source_fail(line, word + " before any line");
    item.r[kDiskLayLine] = static_cast<uint8_t>(line_no);
    if (word == "repeat") {
      if (layout->line_kind[line_no] != 'R')
        source_fail(line, "repeat belongs to a line of kind R");
      item.r[kDiskLayType] = kItemRepeat;
      apply_attrs(line, 1, kRepeatAttrs, item.r.data());
      int count = item.r[kLayRepeatCount];
      if (count == 0) source_fail(line, "repeat needs count=");
      for (int k = 0; k < count; ++k) {
        if (item.r[kLayRepeatOffsets + k] >= width)
          source_fail(line, "a label offset lies beyond the line width");
      }
      layout->items.push_back(item);
      continue;
    }
    size_t first = 1;
    int sub = item_sub(line, first);
    int col = item_col(line, first);
    // Sub-lines count from 1, so a line with lines=0 can take no text, rule or field.
    if (sub > layout->line_lines[line_no]) {
      source_fail(line, "sub-line " + std::to_string(sub) + " beyond the line's " +
                            std::to_string(layout->line_lines[line_no]) + " physical lines");
    }
    item.r[kDiskLaySubLine] = static_cast<uint8_t>(sub);
    item.r[kDiskLayColumn] = static_cast<uint8_t>(col);
    // The last column the item covers; the branches below set it for the common check against the
    // line width.
    int last = col;
    if (word == "text") {
      item.r[kDiskLayType] = kItemText;
      apply_attrs(line, first, kTextAttrs, item.r.data());
      // A text that fills its whole place has no zero byte after it, so the count must stop at the
      // width of the place. Five characters from column 10 end at column 14.
      size_t n = strnlen(reinterpret_cast<const char*>(&item.r[kLayText]), kLayTextWidth);
      if (n == 0) source_fail(line, "text is empty");
      last = col + static_cast<int>(n) - 1;
    } else if (word == "rule") {
      item.r[kDiskLayType] = kItemRule;
      apply_attrs(line, first, kRuleAttrs, item.r.data());
      if (item.r[kLayRuleChar] == 0) source_fail(line, "rule needs char=");
      last = item.r[kLayRuleLast];
      // Also catches a missing last=, which is 0 here while a column is at least 1.
      if (last < col) source_fail(line, "rule ends before it starts");
    } else if (word == "field") {
      item.r[kDiskLayType] = kItemField;
      apply_attrs(line, first, kFieldAttrs, item.r.data());
      if (item.r[kLayFieldWidth] == 0) source_fail(line, "field needs width=");
      if (std::string("DFIJLTYC").find(static_cast<char>(item.r[kLayFieldType])) ==
              std::string::npos ||
          item.r[kLayFieldType] == 0) {
        source_fail(line, "field type must be one of D F I J L T Y C");
      }
      last = col + item.r[kLayFieldWidth] - 1;
    } else {
      source_fail(line, "unknown kind '" + word + "'");
    }
    if (last > width) {
      source_fail(line, word + " ends at column " + std::to_string(last) +
                            ", beyond the line width " + std::to_string(width));
    }
    layout->items.push_back(item);
  }

  std::vector<Record> records;
  // The map runs by program and then layout number, whatever order the source had, so a program's
  // layouts lie together and layouts_source names the program once.
  for (auto& [key, lay] : layouts) {
    // Only the first five bytes are compared; items equal in them keep their source order, which
    // is why the sort must be stable.
    std::stable_sort(lay.items.begin(), lay.items.end(), [](const Item& a, const Item& b) {
      return std::memcmp(a.r.data(), b.r.data(), 5) < 0;
    });
    // Counts the different pairs of line and number among fields of source V. A number repeated on
    // one line counts once, on two lines twice; numbers above 255 are taken as 255, so 300 and 400
    // on one line share a slot.
    std::set<std::pair<int, int>> slots;
    for (const auto& it : lay.items) {
      if (it.r[kDiskLayType] == kItemField && it.r[kLayFieldSource] == 'V') {
        slots.insert({it.r[kDiskLayLine], std::min<int>(get_be16(&it.r[kLayFieldNumber]), 255)});
      }
    }
    // The header counts itself: three items give 4.
    put_be16(&lay.header.r[kLayRecordCount], static_cast<uint16_t>(lay.items.size() + 1));
    put_be16(&lay.header.r[kLaySlotCount], static_cast<uint16_t>(slots.size()));
    records.push_back(lay.header.r);
    for (const auto& it : lay.items) records.push_back(it.r);
  }
  const int n = static_cast<int>(records.size());
  FrameworkFile file = make_framework_file(kLayoutRecordSize, n);
  // Record 0 is kept for the file's own header, so the first layout record goes to place 1.
  for (int i = 0; i < n; ++i) std::memcpy(file.record(i + 1), records[i].data(), kLayoutRecordSize);
  DataFileHeader h;
  // The file is full as built: the capacity equals the records, and the next free place is one
  // past the last.
  h.record_count = h.capacity = h.highest_record = n;
  h.next_free = n + 1;
  encode_header(h, file.record(0));
  return file.bytes;
}

// On a fault found while walking the records, `out` keeps the text made so far, so a caller should
// use it only after true.
bool layouts_source(const std::vector<uint8_t>& bytes, std::string& out, std::string& error) {
  if (bytes.size() < static_cast<size_t>(kLayoutRecordSize) ||
      bytes.size() % kLayoutRecordSize != 0) {
    error = "not a file of 36-byte records";
    return false;
  }
  DataFileHeader h = decode_header(bytes.data());
  // Record 0 is not a place: bytes for ten records give 9. A header may name fewer than that, and
  // the records beyond are not read.
  const int places = static_cast<int>(bytes.size() / kLayoutRecordSize) - 1;
  if (h.highest_record < 0 || h.highest_record > places) {
    error = "the header names " + std::to_string(h.highest_record) + " records of " +
            std::to_string(places);
    return false;
  }
  out.clear();
  int program = -1;
  for (int i = 1; i <= h.highest_record; ++i) {
    Record r;
    std::memcpy(r.data(), bytes.data() + static_cast<size_t>(i) * kLayoutRecordSize,
                kLayoutRecordSize);
    // The start value -1 is no byte value, so program 0 gets its program line too.
    if (r[kDiskLayProgram] != program) {
      program = r[kDiskLayProgram];
      out += "program " + std::to_string(program) + "\n";
    }
    int type = r[kDiskLayType];
    if (r[kDiskLayLine] == 0) {
      if (type != kItemHeader) {
        error = "record " + std::to_string(i) + " lies on line 0 but is no layout header";
        return false;
      }
      Record shown = r;
      shown[kLayRecordCount] = shown[kLayRecordCount + 1] = 0;
      out += "layout " + std::to_string(r[kDiskLayLayout]) +
             attr_words(kLayoutAttrs, shown.data()) + "\n";
      continue;
    }
    // Line headers and repeats leave this out, as compile_layouts reads no sub= and col= for them.
    std::string place =
        " sub=" + std::to_string(r[kDiskLaySubLine]) + " col=" + std::to_string(r[kDiskLayColumn]);
    switch (type) {
      case kItemHeader:
        out += "line " + std::to_string(r[kDiskLayLine]) + attr_words(kLineAttrs, r.data());
        // compile_layouts refuses a line without lines=, so the zero must be written for the text
        // to compile again.
        if (r[kLayPhysicalLines] == 0) out += " lines=0";
        out += "\n";
        break;
      case kItemText:
        out += "text" + place + attr_words(kTextAttrs, r.data()) + "\n";
        break;
      case kItemRule:
        out += "rule" + place + attr_words(kRuleAttrs, r.data()) + "\n";
        break;
      case kItemField:
        out += "field" + place + attr_words(kFieldAttrs, r.data()) + "\n";
        break;
      case kItemRepeat:
        out += "repeat" + attr_words(kRepeatAttrs, r.data()) + "\n";
        break;
      default:
        error = "record " + std::to_string(i) + " has unknown item type " + std::to_string(type);
        return false;
    }
  }
  return true;
}

/*
 * Translates screen descriptions between their source text and a file of fixed-size entry records,
 * in both directions. Compiling gathers the entries by program and section, checks them, and
 * writes for each program a header record followed by its entries, then a directory that gives the
 * record of each program's header. The reverse walks the records from header to header and writes
 * source lines again. Both directions share one table of kinds and settings, so a change there
 * alters what is accepted and what is written together. Some stored values, such as the counts and
 * the group mark, are derived while compiling and have no setting in the source.
 */
#include "tools/screen_compiler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "screen/format_entry.h"
#include "services/big_endian.h"
#include "tools/entry_schema.h"
#include "tools/framework_file.h"

namespace {

constexpr int kScreenRows = 24;
constexpr int kScreenColumns = 80;

using Record = std::array<uint8_t, kFormatEntrySize>;

// Ties a source keyword to its kind byte and to the settings that fill the rest of the entry.
struct KindForm {
  const char* word;
  int kind;
  std::vector<EntryAttr> attrs;  // beyond row and column
};

// Built once on the first call and kept, so the pointers handed out by form_of_word and
// form_of_kind stay valid. A check lists only its type and number here; the rest comes from
// check_attrs.
const std::vector<KindForm>& kind_forms() {
  static const std::vector<KindForm> forms = {
      {"area",
       kKindArea,
       {{"bottom", kAreaBottomRow, AttrEncoding::kByte, 0, 0, 23},
        {"right", kAreaRightColumn, AttrEncoding::kByte, 0, 0, 79}}},
      {"text",
       kKindText,
       {{"highlight", kTextHighlight, AttrEncoding::kLetter, 0},
        {"text", kTextChars, AttrEncoding::kText, kTextWidth + 1}}},
      {"line",
       kKindLine,
       {{"highlight", kLineHighlight, AttrEncoding::kLetter, 0},
        {"step", kLineStep, AttrEncoding::kSignedByte, 0, -24, 24},
        {"last_row", kLineLastRow, AttrEncoding::kByte, 0, 0, 23},
        {"last_col", kLineLastColumn, AttrEncoding::kByte, 0, 0, 79},
        {"text", kLineText, AttrEncoding::kText, kLineTextWidth},
        {"number_width", kLineNumberWidth, AttrEncoding::kByte, 0, 0, 9}}},
      {"field",
       kKindField,
       {{"number", kFieldDataNumber, AttrEncoding::kBe16Signed, 0, -32768, 32767},
        {"file", kFieldFileName, AttrEncoding::kText, kFieldFileNameWidth + 1},
        {"letter", kFieldFileLetter, AttrEncoding::kLetter, 0},
        {"rectype", kFieldRecordType, AttrEncoding::kByte, 0},
        {"source", kFieldSource, AttrEncoding::kLetter, 0},
        {"width", kFieldWidth, AttrEncoding::kByte, 0, 1, 80},
        {"type", kFieldType, AttrEncoding::kLetter, 0},
        {"format", kFieldFormat, AttrEncoding::kByte, 0},
        {"round", kFieldRounding, AttrEncoding::kLetter, 0},
        {"style", kFieldStyle, AttrEncoding::kLetter, 0},
        {"mode", kFieldInputMode, AttrEncoding::kLetter, 0},
        {"show", kFieldDisplayRule, AttrEncoding::kLetter, 0},
        {"align", kFieldAlignment, AttrEncoding::kLetter, 0},
        {"check", kFieldCheckFlag, AttrEncoding::kLetter, 0},
        {"category", kFieldDecimalsCategory, AttrEncoding::kByte, 0, 0, 5}}},
      {"check",
       kKindCheck,
       {{"type", kCheckType, AttrEncoding::kLetter, 0},
        {"number", kCheckDataNumber, AttrEncoding::kBe16Signed, 0, -32768, 32767}}},
      {"repeat", kKindRepeat, {{"count", kRepeatCount, AttrEncoding::kByte, 0, 1, 255}}},
      {"lookup",
       kKindLookup,
       {{"key", kLookupKeyNumber, AttrEncoding::kBe16Signed, 0, -32768, 32767},
        {"shown", kLookupShownNumber, AttrEncoding::kBe16Signed, 0, -32768, 32767},
        {"file", kLookupFileName, AttrEncoding::kText, kFieldFileNameWidth + 1},
        {"letter", kLookupDataLetter, AttrEncoding::kLetter, 0},
        {"index", kLookupIndexLetter, AttrEncoding::kLetter, 0},
        {"align", kLookupAlignment, AttrEncoding::kLetter, 0}}},
  };
  return forms;
}

// The check's bytes 8-31 depend on its type.
std::vector<EntryAttr> check_attrs(char type) {
  // Compiling and writing back both choose the layout here, from the same type byte, so they agree
  // on what the bytes mean. A type not named in either test gets the low and high limits.
  if (type == '3' || type == 'S') {
    return {{"count", kCheckCount, AttrEncoding::kByte, 0},
            {"values", kCheckValues, AttrEncoding::kText, kCheckDataNumber - kCheckValues}};
  }
  if (type == '1' || type == '2' || type == 'D' || type == 'V') {
    return {{"file", kCheckFileName, AttrEncoding::kText, kFieldFileNameWidth + 1},
            {"letter", kCheckFileLetter, AttrEncoding::kLetter, 0}};
  }
  return {{"low", kCheckLow, AttrEncoding::kText, kCheckLimitWidth},
          {"high", kCheckHigh, AttrEncoding::kText, kCheckLimitWidth}};
}

const KindForm* form_of_word(const std::string& word) {
  for (const auto& f : kind_forms()) {
    if (word == f.word) return &f;
  }
  return nullptr;
}

// Null for an unknown kind. screens_source tests for that before it calls write_entry_words, which
// uses the result unchecked.
const KindForm* form_of_kind(int kind) {
  for (const auto& f : kind_forms()) {
    if (kind == f.kind) return &f;
  }
  return nullptr;
}

// The order of entries within a section: areas, then texts and lines, then fields, then the
// checks, repeats and lookups that belong to fields.
int kind_class(int kind) {
  if (kind == kKindArea) return 0;
  if (kind == kKindText || kind == kKindLine) return 1;
  if (kind == kKindField) return 2;
  return 3;
}

struct Entry {
  Record disk{};  // program, 0, section, kind, row, column, 0, 0, bytes 8-35
  // Points into the caller's lines, which must stay in place while entries are being checked,
  // since errors found after sorting still name this line.
  const SourceLine* at = nullptr;
};

int entry_kind_of(const Entry& e) { return e.disk[kDiskKind]; }

// A text that fills its whole width has no NUL after it, so the width ends the scan as well.
std::string text_of(const Record& r, int offset, int width) {
  size_t n = 0;
  while (n < static_cast<size_t>(width) && r[offset + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(&r[offset]), n);
}

// Checks what must hold of one entry on its own.
void check_entry(const Entry& e) {
  const SourceLine& at = *e.at;
  const Record& r = e.disk;
  int row = r[kDiskRow], col = r[kDiskColumn];
  switch (entry_kind_of(e)) {
    case kKindArea:
      if (r[kAreaBottomRow] < row || r[kAreaRightColumn] < col)
        source_fail(at, "area ends before it starts");
      break;
    case kKindText: {
      std::string t = text_of(r, kTextChars, kTextWidth);
      if (t.empty()) source_fail(at, "text is empty");
      // The column counts from 0: five characters at column 75 end in column 79 and fit, while at
      // column 76 they would not.
      if (col + static_cast<int>(t.size()) > kScreenColumns)
        source_fail(at, "text runs off the screen");
      break;
    }
    case kKindLine:
      // A last row below the starting row makes this a line over several rows; anything else is
      // taken as horizontal and must have an end column and a character.
      if (r[kLineLastRow] > row) {
        // The step is kept as a signed byte, so the cast is needed to see a negative one, which
        // marks a numbered line.
        if (static_cast<int8_t>(r[kLineStep]) < 0 && r[kLineNumberWidth] == 0) {
          source_fail(at, "a numbered line needs number_width=");
        }
      } else if (r[kLineLastColumn] < col) {
        source_fail(at, "horizontal line ends before it starts");
      } else if (r[kLineText] == 0) {
        source_fail(at, "horizontal line needs its character as text");
      }
      break;
    case kKindField:
      // A field without source= still has a zero byte here and is refused as well.
      if (r[kFieldSource] != kSourceValue && r[kFieldSource] != kSourceData)
        source_fail(at, "source must be V or D");
      if (r[kFieldWidth] == 0) source_fail(at, "field needs width=");
      if (std::string("DFIJLTYC").find(static_cast<char>(r[kFieldType])) == std::string::npos ||
          r[kFieldType] == 0) {
        source_fail(at, "field type must be one of D F I J L T Y C");
      }
      if (col + r[kFieldWidth] > kScreenColumns) source_fail(at, "field runs off the screen");
      break;
    case kKindCheck:
      if (r[kCheckType] == 0) source_fail(at, "check needs type=");
      break;
    default:
      break;
  }
}

// Writes one entry as a source line. The kind must be known, and repeats do not come through here
// because their pairs may span several records.
void write_entry_words(std::string& out, const Record& r) {
  int kind = r[kDiskKind];
  const KindForm* form = form_of_kind(kind);
  out += form->word;
  out += " row=" + std::to_string(r[kDiskRow]) + " col=" + std::to_string(r[kDiskColumn]);
  Record memory = r;  // schema offsets are those of bytes 8-35, the same on disk
  out += attr_words(form->attrs, memory.data());
  if (kind == kKindCheck)
    out += attr_words(check_attrs(static_cast<char>(r[kCheckType])), memory.data());
  out += '\n';
}

}  // namespace

std::vector<uint8_t> compile_screens(const std::vector<SourceLine>& lines) {
  // Ordered maps, so programs and sections are written in ascending number whatever their order in
  // the sources.
  std::map<int, std::map<int, std::vector<Entry>>> programs;  // program -> section -> entries
  std::map<int, const SourceLine*> program_at;
  std::map<std::pair<int, int>, const SourceLine*> section_at;
  int program = -1, section = -1;
  // Repeats of more than twelve pairs continue in further entries.
  for (const auto& line : lines) {
    const std::string& word = word_at(line, 0, "kind");
    if (word == "program") {
      program = int_at(line, 1, 0, 255, "program number");
      if (line.words.size() > 2) source_fail(line, "program takes one number");
      // A program's sections may come from several sources (the framework's
      // and the program's own), but once in each.
      if (program_at.count(program) && program_at[program]->file == line.file)
        source_fail(line, "program " + std::to_string(program) + " given twice");
      program_at[program] = &line;
      // Creates the program even if no section follows, so that it still gets a header record and
      // a directory slot.
      programs[program];
      // Entries need a section line under each program line; without this reset they would land in
      // a section number left from the program before.
      section = -1;
      continue;
    }
    if (word == "section") {
      if (program < 0) source_fail(line, "section before any program");
      // Section 0 is kept out because a zero section byte marks a program's header record, which
      // screens_source relies on.
      section = int_at(line, 1, 1, 254, "section number");
      if (line.words.size() > 2) source_fail(line, "section takes one number");
      if (section_at.count({program, section}))
        source_fail(line, "section " + std::to_string(section) + " given twice");
      section_at[{program, section}] = &line;
      programs[program][section];
      continue;
    }
    const KindForm* form = form_of_word(word);
    if (!form) source_fail(line, "unknown kind '" + word + "'");
    if (section < 0) source_fail(line, word + " before any section");
    Entry e;
    e.at = &line;
    e.disk[kDiskProgram] = static_cast<uint8_t>(program);
    e.disk[kDiskSection] = static_cast<uint8_t>(section);
    e.disk[kDiskKind] = static_cast<uint8_t>(form->kind);
    // Row and column first, then the kind's own settings.
    SourceLine rest = line;
    // The copy keeps the file and line for error messages, while its words are refilled with only
    // the settings that the kind's table must deal with.
    rest.words.clear();
    int row = -1, col = -1;
    std::string pairs;
    for (size_t i = 1; i < line.words.size(); ++i) {
      const SourceWord& w = line.words[i];
      if (w.name == "row") {
        if (row >= 0) source_fail(line, "setting 'row' given twice");
        row = parse_int(line, w.value, 0, 255, "row");
      } else if (w.name == "col") {
        if (col >= 0) source_fail(line, "setting 'col' given twice");
        col = parse_int(line, w.value, 0, 255, "col");
      } else if (w.name == "at" && form->kind == kKindRepeat) {
        pairs = w.value;
      } else {
        rest.words.push_back(w);
      }
    }
    if (row < 0 || col < 0) source_fail(line, word + " needs row= and col=");
    if (row >= kScreenRows || col >= kScreenColumns) {
      source_fail(line, word + " at row " + std::to_string(row) + " column " + std::to_string(col) +
                            " is off the screen");
    }
    e.disk[kDiskRow] = static_cast<uint8_t>(row);
    e.disk[kDiskColumn] = static_cast<uint8_t>(col);
    std::vector<EntryAttr> attrs = form->attrs;
    if (form->kind == kKindCheck) {
      // The type decides what bytes 8-31 hold.
      char type = 0;
      // The type has to be known before apply_attrs runs, since it decides which further settings
      // are allowed at all.
      for (const auto& w : rest.words) {
        if (w.name == "type" && w.value.size() == 1) type = w.value[0];
      }
      if (type == 0) source_fail(line, "check needs type= of one character");
      for (const auto& a : check_attrs(type)) attrs.push_back(a);
    }
    // Starts at word 0 because the keyword was left out of the copied words.
    apply_attrs(rest, 0, attrs, e.disk.data());
    auto& section_entries = programs[program][section];
    if (form->kind == kKindRepeat) {
      SourceLine pair_line = line;
      // Room for 255 pairs of two bytes, the largest count a repeat may have, parsed into a buffer
      // apart from the entry.
      std::vector<EntryAttr> one = {{"at", 0, AttrEncoding::kPairs, 2 * 255}};
      std::vector<uint8_t> numbers(2 * 255 + 2, 0);
      if (pairs.empty()) source_fail(line, "repeat needs at=");
      pair_line.words = {SourceWord{"at", pairs, false}};
      apply_attrs(pair_line, 0, one, numbers.data());
      int count = e.disk[kRepeatCount];
      // Each position is written as two numbers with a colon between, so the colons give the
      // number of pairs. It must match count=, which is what the loop below and the reader go by.
      int given = static_cast<int>(std::count(pairs.begin(), pairs.end(), ':'));
      if (given != count)
        source_fail(line, "repeat count=" + std::to_string(count) + " but " +
                              std::to_string(given) + " positions");
      // Splits the pairs over as many entries as needed: at twelve to an entry, a count of 30
      // gives entries of 12, 12 and 6. Each part is a copy of the entry and so carries the full
      // count of 30, not its own share.
      for (int first = 0; first < count; first += kRepeatPairsPerEntry) {
        Entry part = e;
        std::fill(part.disk.begin() + kRepeatPairs, part.disk.end(), 0);
        for (int k = first; k < std::min(count, first + kRepeatPairsPerEntry); ++k) {
          part.disk[kRepeatPairs + 2 * (k - first)] = numbers[2 * k];
          part.disk[kRepeatPairs + 2 * (k - first) + 1] = numbers[2 * k + 1];
        }
        section_entries.push_back(part);
      }
      continue;
    }
    check_entry(e);
    section_entries.push_back(e);
  }

  std::vector<Record> records;
  std::map<int, int> header_record;
  for (auto& [p, sections] : programs) {
    int values = 0;
    std::vector<Record> run;
    for (auto& [s, entries] : sections) {
      // Stable, so entries of one class keep their source order. The parts of a long repeat must
      // stay next to each other in order, or screens_source could not join them again.
      std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return kind_class(entry_kind_of(a)) < kind_class(entry_kind_of(b));
      });
      std::map<int, int> value_numbers;
      // Stays valid through the loops below because nothing is added to or moved within the
      // entries after the sort.
      Entry* first_field = nullptr;
      for (auto& e : entries) {
        int kind = entry_kind_of(e);
        if (kind == kKindField) {
          if (!first_field) first_field = &e;
          // Only value fields need a number of their own, and only within their section; data
          // fields may share one.
          if (e.disk[kFieldSource] == kSourceValue) {
            int n = get_be16s(&e.disk[kFieldDataNumber]);
            if (value_numbers.count(n)) {
              source_fail(*e.at, "value field number " + std::to_string(n) +
                                     " already used on line " + std::to_string(value_numbers[n]));
            }
            value_numbers[n] = e.at->line;
            ++values;
          }
        } else if (kind >= kKindCheck) {
          // These entries name no field; they are tied to one by having the same row and column,
          // so such a field must exist in the section.
          bool has_field = false;
          for (const auto& f : entries) {
            has_field = has_field ||
                        (entry_kind_of(f) == kKindField && f.disk[kDiskRow] == e.disk[kDiskRow] &&
                         f.disk[kDiskColumn] == e.disk[kDiskColumn]);
          }
          if (!has_field) source_fail(*e.at, "no field of this section at its row and column");
          if (kind == kKindRepeat && first_field &&
              (first_field->disk[kDiskRow] != e.disk[kDiskRow] ||
               first_field->disk[kDiskColumn] != e.disk[kDiskColumn])) {
            source_fail(*e.at, "a repeat belongs to the section's first field");
          }
        }
      }
      // The mark on the first field is derived from the presence of a repeat. It has to be set
      // before the records are copied into the run below, or the copy would lack it.
      for (const auto& e : entries) {
        if (entry_kind_of(e) == kKindRepeat && first_field)
          put_be32(&first_field->disk[kFieldGroupMark], 1);
      }
      for (const auto& e : entries) run.push_back(e.disk);
    }
    Record header{};
    header[kDiskProgram] = static_cast<uint8_t>(p);
    // The count includes the header itself, so five entries give 6, and a reader adds it to the
    // header's record number to reach the next program.
    put_be16(&header[kHeaderEntryCount], static_cast<uint16_t>(run.size() + 1));
    put_be16(&header[kHeaderValueCount], static_cast<uint16_t>(values));
    // Taken before the header is added; the 1 allows for record 0, so the first program's header
    // is record 1.
    header_record[p] = static_cast<int>(records.size()) + 1;
    records.push_back(header);
    records.insert(records.end(), run.begin(), run.end());
  }

  const int n = static_cast<int>(records.size());
  // The directory is indexed by program number and reaches up to the highest one, however few
  // programs there are. Program p is in directory record p / kDirectorySlots, slot p %
  // kDirectorySlots.
  int directory_records =
      header_record.empty() ? 0 : header_record.rbegin()->first / kDirectorySlots + 1;
  FrameworkFile file = make_framework_file(kFormatEntrySize, n + directory_records);
  for (int i = 0; i < n; ++i) std::memcpy(file.record(i + 1), records[i].data(), kFormatEntrySize);
  for (int d = 0; d < directory_records; ++d) {
    uint8_t* r = file.record(n + 1 + d);
    bool any = false;
    for (int slot = 0; slot < kDirectorySlots; ++slot) {
      auto it = header_record.find(d * kDirectorySlots + slot);
      if (it == header_record.end()) continue;
      put_be32(r + 4 * slot, static_cast<uint32_t>(it->second));
      any = true;
    }
    // A directory record whose slots name no program at all is filled with ff bytes instead.
    if (!any) std::memset(r, 0xff, kFormatEntrySize);
  }
  DataFileHeader h;
  // The directory is left out of the count and the highest record but is part of the capacity.
  // That is how screens_source knows to stop before it.
  h.record_count = h.highest_record = n;
  h.capacity = n + directory_records;
  h.next_free = h.capacity + 1;
  encode_header(h, file.record(0));
  return file.bytes;
}

// Returns false with the reason in `error` when the records do not follow the expected layout.
// `out` is then not a complete source: it may hold the programs written before the fault was met.
bool screens_source(const std::vector<uint8_t>& bytes, std::string& out, std::string& error) {
  if (bytes.size() < static_cast<size_t>(kFormatEntrySize) ||
      bytes.size() % kFormatEntrySize != 0) {
    error = "not a file of 36-byte records";
    return false;
  }
  DataFileHeader h = decode_header(bytes.data());
  const int places = static_cast<int>(bytes.size() / kFormatEntrySize) - 1;
  // The walk below trusts the highest record as its bound, so it must lie within the bytes given.
  if (h.highest_record < 0 || h.highest_record > places) {
    error = "the header names " + std::to_string(h.highest_record) + " entries of " +
            std::to_string(places);
    return false;
  }
  out.clear();
  int r = 1;
  while (r <= h.highest_record) {
    Record header;
    std::memcpy(header.data(), bytes.data() + static_cast<size_t>(r) * kFormatEntrySize,
                kFormatEntrySize);
    if (header[kDiskSection] != 0) {
      error = "record " + std::to_string(r) + " should be a program's header";
      return false;
    }
    int count = get_be16(&header[kHeaderEntryCount]);
    // A count of at least 1 makes the walk move forward, and the upper bound keeps every entry
    // inside the file. A header at record 1 with count 6 covers records 1 to 6, and the next
    // header is expected at 7.
    if (count < 1 || r + count - 1 > h.highest_record) {
      error = "program " + std::to_string(header[kDiskProgram]) + " claims " +
              std::to_string(count) + " entries";
      return false;
    }
    out += "program " + std::to_string(header[kDiskProgram]) + "\n";
    int section = -1;
    int repeat_left = 0;
    for (int i = 1; i < count; ++i) {
      Record e;
      std::memcpy(e.data(), bytes.data() + static_cast<size_t>(r + i) * kFormatEntrySize,
                  kFormatEntrySize);
      // Section lines are not stored as records but recovered from a change in the section byte. A
      // section without entries therefore leaves no trace.
      if (e[kDiskSection] != section) {
        section = e[kDiskSection];
        out += "section " + std::to_string(section) + "\n";
        repeat_left = 0;
      }
      int kind = e[kDiskKind];
      if (!form_of_kind(kind)) {
        error = "record " + std::to_string(r + i) + " has unknown kind " + std::to_string(kind);
        return false;
      }
      if (kind == kKindRepeat) {
        // Positions are still owed by the repeat before, so this record goes on with it. The
        // newline is taken off first so that the pairs join the same at= list.
        if (repeat_left > 0) {
          // A continuation: append its pairs to the line written last.
          out.pop_back();
          for (int k = 0; k < std::min(repeat_left, kRepeatPairsPerEntry); ++k) {
            out += "," + std::to_string(e[kRepeatPairs + 2 * k]) + ":" +
                   std::to_string(e[kRepeatPairs + 2 * k + 1]);
          }
          out += '\n';
          repeat_left -= kRepeatPairsPerEntry;
          continue;
        }
        int total = e[kRepeatCount];
        out += "repeat row=" + std::to_string(e[kDiskRow]) +
               " col=" + std::to_string(e[kDiskColumn]) + " count=" + std::to_string(total) +
               " at=";
        for (int k = 0; k < std::min(total, kRepeatPairsPerEntry); ++k) {
          if (k) out += ',';
          out += std::to_string(e[kRepeatPairs + 2 * k]) + ":" +
                 std::to_string(e[kRepeatPairs + 2 * k + 1]);
        }
        out += '\n';
        // For a count of 30 this leaves 18, then 6, then -6 as the continuations are read. At zero
        // or below, the next repeat record starts a line of its own.
        repeat_left = total - kRepeatPairsPerEntry;
        continue;
      }
      repeat_left = 0;
      // The field table has no setting for the mark, and compile_screens sets it again from the
      // repeats, so it is cleared before the entry is written out.
      if (kind == kKindField) std::memset(&e[kFieldGroupMark], 0, 4);
      write_entry_words(out, e);
    }
    r += count;
  }
  return true;
}

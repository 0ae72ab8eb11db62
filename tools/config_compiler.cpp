#include "tools/config_compiler.h"

#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "records/application_table.h"
#include "records/company.h"
#include "tools/framework_file.h"

std::string expand_root(const std::string& text, const std::string& root) {
  static const std::string kRoot = "${ROOT}";
  std::string out = text;
  size_t pos = 0;
  while ((pos = out.find(kRoot, pos)) != std::string::npos) {
    out.replace(pos, kRoot.size(), root);
    // The search goes on behind the inserted root, so a root that itself holds the marker is not
    // expanded again and the loop ends. With root "/srv", "${ROOT}/a" becomes "/srv/a" and the
    // search resumes at 4.
    pos += root.size();
  }
  return out;
}

namespace {

// Access codes are kept as uint16_t, so this is the highest number the casts in compile_company
// keep unchanged.
constexpr int kCodeMax = 65535;

// The quoted or plain value of a "keyword value" line.
const std::string& single_value(const SourceLine& line, size_t at) {
  // `at` is the index of the value, so the line must have exactly at + 1 words: 2 for a plain
  // setting (at 1), 3 for "key up" and its sequence (at 2).
  if (line.words.size() != at + 1)
    source_fail(line, "'" + line.words[0].value + "' takes exactly one value");
  return word_at(line, at, "value");
}

// Used for every sequence except those of keys. One byte of the field's width is kept back, and a
// NUL is refused anywhere in the text; an empty sequence is accepted.
void put_sequence(StationRecord& rec, const SourceLine& line, int offset, const std::string& seq) {
  if (seq.size() > static_cast<size_t>(kStationSequenceWidth - 1)) {
    source_fail(line, "sequence of " + std::to_string(seq.size()) + " bytes, at most " +
                          std::to_string(kStationSequenceWidth - 1) + " fit");
  }
  if (seq.find('\0') != std::string::npos) source_fail(line, "only a key sequence may hold a NUL");
  set_station_sequence(rec, offset, seq);
}

// Returns the key's index, or -1 for an unknown name. The function keys are computed rather than
// listed, which needs their indexes to follow one another: "f3" gives kStationKeyF1 + 2. "f0" and
// "f10" are unknown.
int key_index(const std::string& name) {
  static const std::map<std::string, int> keys = {
      {"up", kStationKeyUp},         {"down", kStationKeyDown},
      {"left", kStationKeyLeft},     {"right", kStationKeyRight},
      {"delete", kStationKeyDelete}, {"backspace", kStationKeyBackspace},
      {"escape", kStationKeyEscape}};
  auto it = keys.find(name);
  if (it != keys.end()) return it->second;
  if (name.size() == 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9')
    return kStationKeyF1 + (name[1] - '1');
  return -1;
}

}  // namespace

// The three tables lead from a keyword to its place in the record, so another setting of one of
// these kinds needs just a table entry. A setting that is not given leaves its bytes zero, and the
// description is the one setting that must be there.
StationRecord compile_station(const std::vector<SourceLine>& lines) {
  static const std::map<std::string, int> sequences = {
      {"clear", kStationClearScreen},
      {"report_clear", kStationReportClear},
      {"aux_on", kStationAuxOn},
      {"aux_off", kStationAuxOff},
      {"cursor_lead_in", kStationCursorLeadIn},
      {"cursor_separator", kStationCursorSeparator},
      {"cursor_trailer", kStationCursorTrailer}};
  static const std::map<std::string, int> characters = {
      {"fill", kStationFillChar},         {"vertical", kStationVertical},
      {"horizontal", kStationHorizontal}, {"top_left", kStationTopLeft},
      {"top_right", kStationTopRight},    {"bottom_right", kStationBottomRight},
      {"bottom_left", kStationBottomLeft}};
  static const std::map<std::string, int> numbers = {{"display_kind", kStationDisplayKind},
                                                     {"row_offset", kStationRowOffset},
                                                     {"col_offset", kStationColumnOffset},
                                                     {"encoding", kStationCoordEncoding}};
  StationRecord rec{};
  std::set<std::string> seen;
  bool described = false;
  for (const auto& line : lines) {
    const std::string& what = word_at(line, 0, "setting");
    std::string id = what;
    // Attributes and keys come many times in a source, so their name is part of what must be
    // unique: "key up" and "key down" may both be given, a second "key up" may not.
    if (what == "attribute" || what == "key") id += " " + word_at(line, 1, "name");
    if (!seen.insert(id).second) source_fail(line, "'" + id + "' given twice");
    if (what == "description") {
      const std::string& text = single_value(line, 1);
      if (text.size() > static_cast<size_t>(kStationDescriptionWidth - 1)) {
        source_fail(line, "description longer than " +
                              std::to_string(kStationDescriptionWidth - 1) + " characters");
      }
      set_station_text(rec, kStationDescription, kStationDescriptionWidth, text);
      described = true;
    } else if (sequences.count(what)) {
      put_sequence(rec, line, sequences.at(what), single_value(line, 1));
    } else if (what == "attribute") {
      const std::string& name = line.words[1].value;
      // "normal" is passed on as -1, a value that no number in the source can give because
      // parse_int is held to 0 to 5.
      int bit = name == "normal" ? -1 : parse_int(line, name, 0, 5, "attribute bit");
      put_sequence(rec, line, attribute_entry_offset(bit), single_value(line, 2));
    } else if (what == "key") {
      int key = key_index(line.words[1].value);
      if (key < 0) source_fail(line, "unknown key '" + line.words[1].value + "'");
      // Keys do not go through put_sequence, which would refuse the leading NUL allowed here. In
      // return an empty sequence, which put_sequence accepts, is refused.
      const std::string& seq = single_value(line, 2);
      if (seq.empty()) source_fail(line, "a key sequence is empty");
      if (seq.size() > static_cast<size_t>(kStationSequenceWidth - 1))
        source_fail(line, "key sequence too long");
      // Only the first byte may be NUL (a PC extended key).
      if (seq.find('\0', 1) != std::string::npos)
        source_fail(line, "a NUL may only start a key sequence");
      set_station_key(rec, key, seq);
    } else if (characters.count(what)) {
      const std::string& c = single_value(line, 1);
      // The size is counted in bytes, so a character that takes several bytes in UTF-8 is refused.
      // A single byte above 127 is accepted and stored unsigned.
      if (c.size() != 1) source_fail(line, "'" + what + "' is one character");
      set_station_byte(rec, characters.at(what), static_cast<uint8_t>(c[0]));
    } else if (numbers.count(what)) {
      set_station_byte(rec, numbers.at(what),
                       parse_int(line, single_value(line, 1), 0, 255, what.c_str()));
    } else if (what == "row_first") {
      const std::string& v = single_value(line, 1);
      if (v != "Y" && v != "N") source_fail(line, "row_first is Y or N");
      set_station_byte(rec, kStationRowFirst, v[0]);
    } else {
      source_fail(line, "unknown setting '" + what + "'");
    }
  }
  // This can be decided only after the last line. The file name comes from the first line, so a
  // source without lines needs the fixed word instead of front().
  if (!described)
    throw SourceError{lines.empty() ? "station" : lines.front().file, 0, "no description"};
  return rec;
}

// Printers use the same record type as stations because compile_config puts both into one file. No
// setting is required here: a source without lines gives a record of zeros.
StationRecord compile_printer(const std::vector<SourceLine>& lines) {
  StationRecord rec{};
  std::set<std::string> seen;
  for (const auto& line : lines) {
    const std::string& what = word_at(line, 0, "setting");
    if (what == "description") {
      if (!seen.insert(what).second) source_fail(line, "description given twice");
      const std::string& text = single_value(line, 1);
      if (text.size() > static_cast<size_t>(kPrinterDescriptionSize - 1))
        source_fail(line, "description too long");
      set_station_text(rec, kPrinterDescription, kPrinterDescriptionSize, text);
    } else if (what == "start" || what == "end") {
      int mode = int_at(line, 1, 0, kPrinterModes - 1, "mode");
      // The mode number is joined to the keyword, so "start3" and "end3" are told apart and each
      // mode can have one string of each kind.
      if (!seen.insert(what + std::to_string(mode)).second)
        source_fail(line, what + " string of this mode given twice");
      const std::string& seq = single_value(line, 2);
      if (seq.size() > static_cast<size_t>(kPrinterStringSize - 1)) {
        source_fail(line, "control string of " + std::to_string(seq.size()) + " bytes, at most " +
                              std::to_string(kPrinterStringSize - 1) + " fit");
      }
      if (seq.find('\0') != std::string::npos)
        source_fail(line, "a control string cannot hold a NUL");
      int at = what == "start" ? printer_start_string(mode) : printer_end_string(mode);
      set_station_text(rec, at, kPrinterStringSize, seq);
    } else {
      source_fail(line, "unknown setting '" + what + "'");
    }
  }
  return rec;
}

namespace {

// Both ends are inclusive. "5" gives 5 and 5, "4-7" gives 4 and 7, and "7-4" is refused. `high` is
// the highest number allowed, not a count, which is why the caller passes kConsoleCount - 1.
void parse_range(const SourceLine& line, int high, int& first, int& last) {
  const std::string& range = word_at(line, 1, "number or range");
  size_t dash = range.find('-');
  if (dash == std::string::npos) {
    first = last = parse_int(line, range, 0, high, "number");
  } else {
    first = parse_int(line, range.substr(0, dash), 0, high, "first number");
    last = parse_int(line, range.substr(dash + 1), 0, high, "last number");
    if (last < first) source_fail(line, "range ends before it starts");
  }
}

}  // namespace

std::vector<uint8_t> compile_config(const std::vector<SourceLine>& lines,
                                    const std::string& source_dir) {
  constexpr int kHighestPrinter = 99;
  std::map<int, StationRecord> stations, printers;
  std::map<std::string, StationRecord> compiled;
  for (const auto& line : lines) {
    const std::string& what = word_at(line, 0, "keyword");
    if (what != "station" && what != "printer") source_fail(line, "unknown keyword '" + what + "'");
    int first = 0, last = 0;
    parse_range(line, what == "station" ? kConsoleCount - 1 : kHighestPrinter, first, last);
    if (line.words.size() != 3) source_fail(line, what + " takes a range and a source file");
    const std::string file = word_at(line, 2, "source file");
    if (!compiled.count(file)) {
      auto src = read_source(source_dir + "/" + file);
      compiled[file] = what == "station" ? compile_station(src) : compile_printer(src);
    }
    auto& table = what == "station" ? stations : printers;
    // Overlapping ranges are refused at the first shared number: "station 0-3" followed by
    // "station 3-5" fails at 3. Consoles and printers have separate tables, so both may use the
    // same number.
    for (int n = first; n <= last; ++n) {
      if (table.count(n)) source_fail(line, what + " " + std::to_string(n) + " given twice");
      table[n] = compiled[file];
    }
  }
  // parse_range has already kept the numbers below kConsoleCount, so after this loop the table
  // holds exactly one station per console and the records of the consoles have no gaps.
  for (int c = 0; c < kConsoleCount; ++c) {
    if (!stations.count(c)) {
      throw SourceError{lines.empty() ? "config" : lines.front().file, 0,
                        "console " + std::to_string(c) + " has no station"};
    }
  }
  // Without printers the file ends with the last console's record. Otherwise the highest printer
  // number decides: with the first printer record at 33, printers 0 and 5 make 38 the highest
  // record.
  int highest = kConsoleCount;
  if (!printers.empty()) highest = kFirstPrinterRecord + printers.rbegin()->first;
  FrameworkFile file = make_framework_file(kStationRecordSize, highest);
  // Record 0 is the header, so console c goes to record c + 1.
  for (const auto& [c, rec] : stations)
    std::memcpy(file.record(c + 1), rec.bytes, kStationRecordSize);
  for (const auto& [p, rec] : printers)
    std::memcpy(file.record(kFirstPrinterRecord + p), rec.bytes, kStationRecordSize);
  DataFileHeader h;
  // The count is of entries given, not of places. With 32 consoles and printers 0 and 5 it is 34,
  // while the highest record and capacity are 38 and the next free one is 39.
  h.record_count = static_cast<int32_t>(stations.size() + printers.size());
  h.capacity = h.highest_record = highest;
  h.next_free = highest + 1;
  encode_header(h, file.record(0));
  return file.bytes;
}

std::vector<uint8_t> compile_paths(const std::vector<SourceLine>& lines, const std::string& root) {
  std::map<int, std::string> paths;
  for (const auto& line : lines) {
    // Index 0 would be the header's record. The upper limit matches path= in compile_company,
    // where a program's location is stored in one byte.
    int n = int_at(line, 0, 1, 255, "path index");
    if (paths.count(n)) source_fail(line, "path " + std::to_string(n) + " given twice");
    if (line.words.size() != 2) source_fail(line, "a path is INDEX \"directory\"");
    // The root is put in before the checks, so the closing slash and the length are tested on the
    // directory as it will be stored.
    std::string dir = expand_root(word_at(line, 1, "directory"), root);
    if (dir.empty() || dir.back() != '/') source_fail(line, "a directory must end with '/'");
    if (dir.size() > static_cast<size_t>(kPathRecordSize - 1)) {
      source_fail(line, "directory '" + dir + "' is " + std::to_string(dir.size()) +
                            " characters, more than " + std::to_string(kPathRecordSize - 1) +
                            " fit");
    }
    paths[n] = dir;
  }
  return path_table_bytes(paths);
}

// Gaps in the indexes stay as places in the file: paths 1 and 4 give a count of 2, a highest
// record and capacity of 4 and a next free record of 5. An empty map gives a header alone, with 1
// as the next free record.
std::vector<uint8_t> path_table_bytes(const std::map<int, std::string>& paths) {
  int highest = paths.empty() ? 0 : paths.rbegin()->first;
  FrameworkFile file = make_framework_file(kPathRecordSize, highest);
  // Copies the directory's bytes without checking their number or adding a terminator. The caller
  // must keep each one shorter than a record and each index above 0, as compile_paths does.
  for (const auto& [n, dir] : paths) std::memcpy(file.record(n), dir.data(), dir.size());
  DataFileHeader h;
  h.record_count = static_cast<int32_t>(paths.size());
  h.capacity = h.highest_record = highest;
  h.next_free = highest + 1;
  encode_header(h, file.record(0));
  return file.bytes;
}

namespace {

void check_company_code(const SourceLine& line, const std::string& code) {
  // isdigit is undefined for negative values, which a plain char above 127 can have, hence the
  // casts. "07" passes and "7" does not.
  if (code.size() != 2 || !isdigit(static_cast<unsigned char>(code[0])) ||
      !isdigit(static_cast<unsigned char>(code[1]))) {
    source_fail(line, "a company code is two digits");
  }
}

void check_prefix(const SourceLine& line, const std::string& prefix) {
  if (prefix.size() != 4) source_fail(line, "a product prefix is four characters");
}

}  // namespace

// Records are numbered in the order of the source lines, starting at 1, so there are no gaps and
// count, capacity and highest record are one number. Three products give 3 for each and 4 as the
// next free record.
std::vector<uint8_t> compile_applications(const std::vector<SourceLine>& lines) {
  std::vector<ApplicationRecord> records;
  std::set<std::string> seen;
  for (const auto& line : lines) {
    if (line.words.size() != 2) source_fail(line, "an application is PREFIX COMPANY");
    const std::string& prefix = word_at(line, 0, "prefix");
    check_prefix(line, prefix);
    if (!seen.insert(prefix).second) source_fail(line, "product " + prefix + " given twice");
    const std::string& company = word_at(line, 1, "company");
    check_company_code(line, company);
    records.push_back(make_application_record(prefix, company));
  }
  const int n = static_cast<int>(records.size());
  FrameworkFile file = make_framework_file(kApplicationRecordSize, n);
  for (int i = 0; i < n; ++i)
    std::memcpy(file.record(i + 1), records[i].data(), kApplicationRecordSize);
  DataFileHeader h;
  h.record_count = h.capacity = h.highest_record = n;
  h.next_free = n + 1;
  encode_header(h, file.record(0));
  return file.bytes;
}

std::string compile_printer_list(const std::vector<SourceLine>& lines, const std::string& root) {
  std::string out;
  std::set<std::string> seen;
  for (const auto& line : lines) {
    const std::string& name = word_at(line, 0, "device name");
    // rfind with position 0 tests just the start of the name, and the size test refuses a bare
    // "LPT" or "COM".
    bool known = name == "PRN" ||
                 ((name.rfind("LPT", 0) == 0 || name.rfind("COM", 0) == 0) && name.size() > 3);
    if (!known) source_fail(line, "device '" + name + "' is not PRN, LPTn or COMn");
    if (!seen.insert(name).second) source_fail(line, "device " + name + " given twice");
    if (line.words.size() < 2)
      source_fail(line, "device " + name + " needs a pipe:, file: or pdf: target");
    std::string target;
    // The reader has split the target into words, which are joined again with one space between
    // them. Only the value of a word is copied, so quotes or a name= part would be lost; such
    // words are refused instead.
    for (size_t i = 1; i < line.words.size(); ++i) {
      if (line.words[i].quoted || !line.words[i].name.empty())
        source_fail(line, "a printer target is plain words");
      if (i > 1) target += ' ';
      target += expand_root(line.words[i].value, root);
    }
    size_t colon = target.find(':');
    // The kind includes its colon, so a target as long as its kind has nothing behind it. A target
    // without a colon gets an empty kind, which the next test refuses.
    std::string kind = colon == std::string::npos ? "" : target.substr(0, colon + 1);
    if (kind != "pipe:" && kind != "file:" && kind != "pdf:")
      source_fail(line, "target must start with pipe:, file: or pdf:");
    if (target.size() == kind.size()) source_fail(line, "target is empty");
    out += name + " " + target + "\n";
  }
  return out;
}

CompanySource compile_company(const std::vector<SourceLine>& lines) {
  CompanySource out;
  std::string name, label;
  std::array<uint8_t, 100> locations{};
  std::array<uint16_t, kAccessCodeCount> codes{};
  std::set<int> programs, access;
  for (const auto& line : lines) {
    const std::string& what = word_at(line, 0, "keyword");
    if (what == "company") {
      // The code doubles as the mark that a company line was seen. That works because
      // check_company_code lets no empty code through.
      if (!out.code.empty()) source_fail(line, "company given twice");
      out.code = word_at(line, 1, "company code");
      check_company_code(line, out.code);
      NamedWords named = named_words(line, 2, {"name", "label"});
      name = named.text("name", "");
      label = named.text("label", "");
      if (name.empty()) source_fail(line, "company needs name=");
      // The name may run up to the start of the label and the label up to the end of the record,
      // each less one byte.
      if (name.size() > static_cast<size_t>(kHdrProductLabel - kHdrCompanyName - 1))
        source_fail(line, "name too long");
      if (label.size() > static_cast<size_t>(kCompanyRecordSize - kHdrProductLabel - 1))
        source_fail(line, "label too long");
    } else if (what == "program") {
      // Programs take entries 0 to 99 of `codes` and special functions those from 100 on, so the
      // two keywords cannot overwrite each other. A code left out is 0.
      int n = int_at(line, 1, 0, 99, "program number");
      if (!programs.insert(n).second)
        source_fail(line, "program " + std::to_string(n) + " given twice");
      NamedWords named = named_words(line, 2, {"path", "code"});
      // The default -1 lies outside the allowed range and so marks a missing path=. A program
      // without a line keeps location 0, which no path= can give.
      int path = named.number("path", -1, 1, 255);
      if (path < 0) source_fail(line, "program needs path=");
      locations[n] = static_cast<uint8_t>(path);
      codes[n] = static_cast<uint16_t>(named.number("code", 0, 0, kCodeMax));
    } else if (what == "access") {
      int n = int_at(line, 1, 100, kAccessCodeCount - 1, "special function");
      if (!access.insert(n).second)
        source_fail(line, "access " + std::to_string(n) + " given twice");
      NamedWords named = named_words(line, 2, {"code"});
      codes[n] = static_cast<uint16_t>(named.number("code", 0, 0, kCodeMax));
    } else {
      source_fail(line, "unknown keyword '" + what + "'");
    }
  }
  // The company line may come after program and access lines, so its absence shows only at the
  // end.
  if (out.code.empty())
    throw SourceError{lines.empty() ? "company" : lines.front().file, 0, "no company line"};
  // The order of the list is the order of the records in the data set: header 0, program locations
  // 1, access codes 2. At 216 bytes each they make 648.
  for (const auto& rec : {make_company_header(out.code, name, label),
                          make_program_locations(locations), make_access_codes(codes)}) {
    out.data_set.insert(out.data_set.end(), rec.begin(), rec.end());
  }
  return out;
}

/*
 * Builds screen format files record by record, writes them to a temporary directory, loads one
 * program from them and checks the entries that end up in memory. The test order is build_file,
 * then write, then load; searches, drawing and binding afterwards work on the global
 * screen_formats set. The fixture puts that set, the message cache and the pending message flag
 * back after a test, because they are shared by the whole process. Failures are read from returned
 * numbers and from message_pending, which a test clears just before the call it watches. The last
 * tests put a hand-made table into print_layouts and repeat the lookups in report mode.
 */
#include "screen/screen_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "screen/console.h"
#include "screen/video_state.h"
#include "screen/window_table.h"
#include "services/big_endian.h"
#include "services/station_record.h"
#include "tests/support/console_fixture.h"

namespace {

namespace fs = std::filesystem;

// The entries of one program, in file order, without its header record.
using ProgramEntries = std::map<int, std::vector<FormatEntry>>;

// What build_file puts after the entries: the true header record numbers, records with nothing but
// 0xFF, no directory records, or numbers that are one too high.
enum class Directory { kPresent, kEmpty, kMissing, kStale };

// An element's index is its record number in the file, with the file header at 0. All records are
// kFormatEntrySize bytes long, so record r starts at byte r * kFormatEntrySize once write has
// joined them.
struct FileImage {
  std::vector<std::vector<uint8_t>> records;
};

std::vector<uint8_t> blank_record() { return std::vector<uint8_t>(kFormatEntrySize, 0); }
// Four of these bytes read as 0xFFFFFFFF, which is also what build_file stores in a directory slot
// without a program. An untouched empty record is therefore a directory that knows no program.
std::vector<uint8_t> empty_record() { return std::vector<uint8_t>(kFormatEntrySize, 0xFF); }

// Builds the records of a screen format file: header, the entry records of
// every program sorted by program, then the directory. `empty_before`
// inserts an empty record in front of that program's header record.
FileImage build_file(const ProgramEntries& programs, Directory directory, int empty_before = -1,
                     int value_count_bias = 0) {
  FileImage image;
  image.records.push_back(blank_record());
  std::map<int, uint32_t> header_of;
  for (const auto& [program, entries] : programs) {
    if (program == empty_before) image.records.push_back(empty_record());
    int values = 0;
    for (const FormatEntry& e : entries) values += is_value_field(e) ? 1 : 0;
    // Taken before the header is pushed, so it is the header's own record number, and it already
    // counts an empty record inserted in front of it.
    header_of[program] = static_cast<uint32_t>(image.records.size());
    std::vector<uint8_t> record = blank_record();
    // The entry count includes the header record itself, hence the + 1. A nonzero value_count_bias
    // makes the header claim a different number of value fields than the entries hold.
    entry_to_disk(
        make_program_header(static_cast<int>(entries.size()) + 1, values + value_count_bias),
        program, record.data());
    image.records.push_back(record);
    for (const FormatEntry& e : entries) {
      entry_to_disk(e, program, record.data());
      image.records.push_back(record);
    }
  }
  // Counts the records after the file header, before the directory is appended. With
  // three_programs and no empty record there are 3 * (1 + 3) = 12, so the directory starts at
  // record 13.
  uint32_t n = static_cast<uint32_t>(image.records.size() - 1);
  put_be32(image.records[0].data() + 12, n);
  if (directory == Directory::kMissing) return image;
  // The map is sorted, so its last key is the highest program number and decides how many
  // directory records are needed. The map must not be empty here.
  int groups = programs.rbegin()->first / kDirectorySlots + 1;
  for (int g = 0; g < groups; ++g) {
    std::vector<uint8_t> record = empty_record();
    if (directory != Directory::kEmpty) {
      for (int slot = 0; slot < kDirectorySlots; ++slot) {
        // Program p is found in directory record p / kDirectorySlots at slot p % kDirectorySlots,
        // four bytes per slot.
        auto it = header_of.find(g * kDirectorySlots + slot);
        uint32_t r = it == header_of.end() ? 0xFFFFFFFFu : it->second;
        // A stale directory names a record that holds something else.
        if (directory == Directory::kStale && it != header_of.end()) r = r + 1;
        put_be32(record.data() + 4 * slot, r);
      }
    }
    image.records.push_back(record);
  }
  return image;
}

// The directory name holds the process id and the test name, so tests running side by side do not
// overwrite each other's file. The station is a PC one, both for the console and for the global
// station_record.
struct Fixture : ::testing::Test {
  Fixture() : console(make_pc_station()) {
    station_record = make_pc_station();
    dir = fs::temp_directory_path() /
          ("scfm_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    path = (dir / "VNPYSCFM.DAT").string();
    message_pending = false;
    // The cache is filled by hand and marked as loaded, so the tests need no message file of their
    // own. Numbers 42 and 46 are among the five because the lookups below return them.
    message_cache_loaded = true;
    int slot = 0;
    for (int number : {1, 5, 42, 44, 46}) {
      message_cache[slot].number = number;
      MessageRecord& r = message_cache[slot].record;
      r = MessageRecord{};
      r.bytes[kMessageKindOffset] = 'R';
      r.bytes[kMessageLinesOffset] = 1;
      std::string text = "Report " + std::to_string(number);
      std::memcpy(r.bytes + kMessageTextOffset, text.data(), text.size());
      ++slot;
    }
    reset_screen();
  }
  // Undoes what the test left in globals. Without it the next test would start with this one's
  // entries, cached messages or pending flag.
  ~Fixture() override {
    free_screen_formats();
    for (auto& s : message_cache) s = MessageCacheSlot{};
    message_cache_loaded = false;
    message_pending = false;
    fs::remove_all(dir);
  }

  // `cut` is a length in bytes and may fall inside a record; 0 gives an empty file and npos keeps
  // everything. The stream is a temporary, so the file is flushed and closed before the next
  // statement loads it.
  void write(const FileImage& image, size_t cut = std::string::npos) {
    std::string bytes;
    for (const auto& r : image.records) bytes.append(r.begin(), r.end());
    if (cut < bytes.size()) bytes.resize(cut);
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  int load(int program) { return load_screen_formats_from(path.c_str(), "VNPYSCFM.DAT", program); }

  // Reads the shadow of the screen, where a cell keeps its character in the bits above the low
  // eight. Cells below kBlankCell are returned as spaces, so untouched and blank cells compare
  // alike.
  static std::string screen_text(int row, int column, int width) {
    std::string text;
    for (int c = column; c < column + width; ++c) {
      int cell = shadow_cell(0, row, c);
      text.push_back(cell < kBlankCell ? ' ' : static_cast<char>(cell >> 8));
    }
    return text;
  }

  ScriptedConsole console;
  fs::path dir;
  std::string path;
};

FieldDefinition value_field(int number, char type, int width) {
  FieldDefinition field_definition;
  field_definition.data_number = number;
  field_definition.source = 'V';
  field_definition.type = type;
  field_definition.width = width;
  return field_definition;
}

// Programs 3, 19 and 20, each with a marker text in section 1 that names it.
ProgramEntries three_programs() {
  ProgramEntries programs;
  for (int p : {3, 19, 20}) {
    programs[p] = {make_entry(1, kKindArea, 0, 0),
                   make_text_entry(1, 2, 4, "Program " + std::to_string(p), false),
                   make_field_entry(1, 4, 10, value_field(7, 'T', 8))};
  }
  return programs;
}

using ScreenFormat = Fixture;

// The same program must load by way of a correct directory and without any help from it. In the
// stale case program 19's header is record 5 but the directory says 6, which is that program's
// area entry, so the number alone cannot be relied on.
TEST_F(ScreenFormat, ProgramIsFoundWhateverTheDirectorySays) {
  struct Case {
    Directory directory;
    int empty_before;
    int program;
    const char* name;
  } cases[] = {
      {Directory::kPresent, -1, 19, "directory"},
      {Directory::kEmpty, -1, 19, "empty directory, middle program"},
      {Directory::kEmpty, -1, 3, "empty directory, first program"},
      {Directory::kEmpty, -1, 20, "empty directory, last program"},
      {Directory::kMissing, -1, 20, "no directory records"},
      {Directory::kStale, -1, 19, "directory naming the wrong record"},
      {Directory::kEmpty, 19, 19, "empty record before the header"},
      {Directory::kEmpty, 20, 20, "empty record before the last header"},
  };
  for (const auto& c : cases) {
    write(build_file(three_programs(), c.directory, c.empty_before));
    message_pending = false;
    EXPECT_EQ(load(c.program), 0) << c.name;
    EXPECT_FALSE(message_pending) << c.name;
    FormatEntry* text = find_format_entry(1, kKindText);
    ASSERT_NE(text, nullptr) << c.name;
    // The marker text names its program, so this tells a correct load from one that picked up a
    // neighbour's entries.
    EXPECT_EQ(entry_text(*text, kTextChars, kTextWidth), "Program " + std::to_string(c.program))
        << c.name;
    // A handle of -1 means the file is closed again after the load.
    EXPECT_EQ(screen_formats.handle, -1) << c.name;
    free_screen_formats();
  }
}

// Program 12 would lie between 3 and 19 in the sorted file. The load still returns 0, so a caller
// learns of the missing program from the message and the empty set, not from the result.
TEST_F(ScreenFormat, ProgramNotInTheFileIsReportedAndLeavesTheSetEmpty) {
  write(build_file(three_programs(), Directory::kEmpty));
  EXPECT_EQ(load(12), 0);
  EXPECT_TRUE(message_pending);
  EXPECT_EQ(find_format_entry(1, kKindText), nullptr);
  EXPECT_EQ(find_format_entry(1, kKindArea), nullptr);
}

TEST_F(ScreenFormat, DamagedFileGivesAStatusAndAMessageNeverACrash) {
  // Without a directory this is 13 records: the file header, then four each for programs 3, 19 and
  // 20. The cut at six records and 5 bytes keeps program 19's header but loses program 20, which
  // every case loads.
  FileImage good = build_file(three_programs(), Directory::kMissing);
  size_t record = kFormatEntrySize;
  struct Case {
    const char* name;
    FileImage image;
    size_t cut;
  } cases[] = {
      {"empty file", good, 0},
      {"header cut short", good, 10},
      {"entries cut off", good, record * 6 + 5},
      {"only the header record", good, record},
      {"count far beyond the file",
       [&] {
         FileImage f = good;
         // The file holds 12 records after its header, so a count of 5000 points far past its end.
         put_be32(f.records[0].data() + 12, 5000);
         return f;
       }(),
       std::string::npos},
      {"negative count",
       [&] {
         FileImage f = good;
         // Read as a signed 32-bit number this is -16.
         put_be32(f.records[0].data() + 12, 0xFFFFFFF0u);
         return f;
       }(),
       std::string::npos},
      {"count past any 32-bit offset",
       [&] {
         FileImage f = good;
         // Positive as a signed number, but multiplied by the record size it no longer fits in 32
         // bits, so an offset computed in that width would wrap round.
         put_be32(f.records[0].data() + 12, 0x7FFFFFF0u);
         return f;
       }(),
       std::string::npos},
      {"entry count beyond the file",
       [&] {
         FileImage f = good;
         // The fourth record from the end is program 20's header, since its three entries close
         // the file. It claims 40 entries where 4 records remain.
         put_be16(f.records[f.records.size() - 4].data() + kHeaderEntryCount, 40);
         return f;
       }(),
       std::string::npos},
      {"entry count no arena holds",
       [&] {
         FileImage f = good;
         // Fits the 16-bit field only as an unsigned value; as a signed one it would be negative.
         put_be16(f.records[f.records.size() - 4].data() + kHeaderEntryCount, 65000);
         return f;
       }(),
       std::string::npos},
      {"more value fields than slots",
       [] {
         ProgramEntries programs;
         programs[20] = {make_entry(1, kKindArea, 0, 0)};
         for (int i = 1; i <= 4; ++i)
           programs[20].push_back(make_field_entry(1, i, 1, value_field(i, 'T', 4)));
         // The bias of -4 makes the header claim four value fields fewer than the entries hold, so
         // slots reserved from the header's number would run out while the entries are read.
         return build_file(programs, Directory::kMissing, -1, -4);
       }(),
       std::string::npos},
  };
  for (const auto& c : cases) {
    write(c.image, c.cut);
    message_pending = false;
    int status = load(20);
    EXPECT_NE(status, 0) << c.name;
    EXPECT_TRUE(message_pending) << c.name;
    // A load that fails part way must not leave the entries read so far where a search can find
    // them.
    EXPECT_EQ(find_format_entry(1, kKindText), nullptr) << c.name;
    EXPECT_EQ(screen_formats.handle, -1) << c.name;
    free_screen_formats();
  }
}

// Nothing is written first, so the path does not exist. The failure to open comes back as 1,
// unlike a program that is merely absent from a readable file, which gives 0.
TEST_F(ScreenFormat, MissingFileReturnsTheOpenError) {
  message_pending = false;
  EXPECT_EQ(load(19), 1);
  EXPECT_TRUE(message_pending);
  EXPECT_EQ(find_format_entry(1, kKindArea), nullptr);
}

TEST_F(ScreenFormat, TextsAndLinesDrawWithTheStationsLineCharacters) {
  ProgramEntries programs;
  programs[19] = {
      make_entry(2, kKindArea, 0, 0),
      make_text_entry(2, 1, 3, "Name|~~~", false),
      make_horizontal_line(2, 3, 2, 6, '~', false),
      make_horizontal_line(2, 4, 2, 4, '=', false),
      make_vertical_line(2, 5, 0, 11, -2, "1", 3, false),
      make_vertical_line(2, 5, 10, 7, 0, "|ab", 0, false),
      make_field_entry(2, 20, 20, value_field(1, 'T', 4)),
      make_text_entry(3, 1, 40, "Other section", false),
  };
  write(build_file(programs, Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  draw_section_text(2);
  // The vertical and horizontal line characters of the PC character set (code page 437). In the
  // entries '|' and '~' stand for them, while '=' is drawn as it is.
  const std::string v(1, '\xB3');
  const std::string h(1, '\xC4');
  // The numbered vertical line runs from row 5 to 11 and shows 1, 2, 3, 4 on every second row,
  // right-aligned in three columns; the rows between stay blank. The "|ab" line repeats its text
  // on rows 5 to 7. The last case checks that section 3's text is not drawn along with section 2.
  struct Case {
    int row, column, width;
    std::string text;
  } cases[] = {
      {1, 3, 8, "Name" + v + h + h + h},
      {3, 1, 7, " " + h + h + h + h + h + " "},
      {4, 2, 3, "==="},
      {5, 0, 3, "  1"},
      {6, 0, 3, "   "},
      {7, 0, 3, "  2"},
      {8, 0, 3, "   "},
      {9, 0, 3, "  3"},
      {11, 0, 3, "  4"},
      {5, 10, 3, v + "ab"},
      {6, 10, 3, v + "ab"},
      {7, 10, 3, v + "ab"},
      {8, 10, 3, "   "},
      {1, 40, 5, "     "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen_text(c.row, c.column, c.width), c.text)
        << "row " << c.row << " column " << c.column;
  }
}

TEST_F(ScreenFormat, DrawingASectionThatIsNotThereIsReported) {
  write(build_file(three_programs(), Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  message_pending = false;
  draw_section_text(9);
  EXPECT_TRUE(message_pending);
}

// Section 4: a line group of K = 14 extra occurrences whose first field is at
// (6, 2); occurrence k sits on row 6 + k - 1, column 2 + (k - 1) % 2. Pairs
// 13 and 14 live in the second repeat entry.
ProgramEntries group_program() {
  FieldDefinition first = value_field(1, 'T', 5);
  first.group = true;
  int pairs[28];
  // Occurrence 1 is the first field itself, so the pairs start at k = 2 with row 7, column 3 and
  // end at k = 15 with row 20, column 2. The second repeat entry begins at pairs + 24, that is
  // after twelve pairs, with occurrence 14.
  for (int k = 2; k <= 15; ++k) {
    pairs[2 * (k - 2)] = 6 + k - 1;
    pairs[2 * (k - 2) + 1] = 2 + (k - 1) % 2;
  }
  ProgramEntries programs;
  programs[19] = {
      make_entry(4, kKindArea, 0, 0),
      make_field_entry(4, 6, 2, first),
      make_field_entry(4, 6, 20, value_field(2, 'D', 9)),
      make_repeat_entry(4, 6, 2, 14, pairs, 12),
      make_repeat_entry(4, 6, 2, 14, pairs + 24, 2),
      make_entry(5, kKindArea, 0, 0),
      make_field_entry(5, 1, 1, value_field(1, 'T', 5)),
      make_entry(6, kKindArea, 0, 0),
      make_text_entry(6, 1, 1, "no fields", false),
  };
  return programs;
}

// Offsets are relative to the first field at (6, 2): occurrence 14 is at row 19, column 3, which
// gives (13, 1) and has to come from the second repeat entry. Occurrence 0 counts as 1, and past
// the fifteenth the count starts over, so 16 gives (0, 0) and 17 gives (1, 1).
TEST_F(ScreenFormat, GroupOffsetOfEachOccurrence) {
  write(build_file(group_program(), Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  struct Case {
    int occurrence, row, column;
  } cases[] = {
      {0, 0, 0},   {1, 0, 0},   {2, 1, 1},  {3, 2, 0},  {13, 12, 0},
      {14, 13, 1}, {15, 14, 0}, {16, 0, 0}, {17, 1, 1},
  };
  for (const auto& c : cases) {
    FormatEntry* first = nullptr;
    // A value no case expects, so an output that was left unwritten shows up as a failure.
    int row = -99;
    int column = -99;
    EXPECT_EQ(group_offset(4, c.occurrence, &first, &row, &column), 0) << c.occurrence;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(entry_row(*first), 6);
    EXPECT_EQ(row, c.row) << "occurrence " << c.occurrence;
    EXPECT_EQ(column, c.column) << "occurrence " << c.occurrence;
  }
  FormatEntry* first = nullptr;
  int row = -99;
  int column = -99;
  // Section 5 has a field but no group, so any offset would be wrong and the result is zero with
  // success. Section 6 has no field at all and gives 42.
  EXPECT_EQ(group_offset(5, 3, &first, &row, &column), 0);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  message_pending = false;
  EXPECT_EQ(group_offset(6, 1, &first, &row, &column), 42);
  EXPECT_TRUE(message_pending);
}

TEST_F(ScreenFormat, OccurrenceCount) {
  write(build_file(group_program(), Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  int count = -1;
  EXPECT_EQ(occurrence_count(4, &count), 0);
  // The 14 extra occurrences plus the first field. A section whose field is no group counts 0, not
  // 1.
  EXPECT_EQ(count, 15);
  EXPECT_EQ(occurrence_count(5, &count), 0);
  EXPECT_EQ(count, 0);
  message_pending = false;
  EXPECT_EQ(occurrence_count(6, &count), 42);
  EXPECT_TRUE(message_pending);
}

// Number 1 exists in sections 4 and 5 and must have a separate slot in each. Binding replaces the
// address of one field and leaves its neighbour's slot as it was.
TEST_F(ScreenFormat, EveryValueFieldHasItsOwnSlotUntilBound) {
  write(build_file(group_program(), Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  void* a = value_address('S', 4, 1);
  void* b = value_address('S', 4, 2);
  void* c = value_address('S', 5, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  double amount = 0;
  EXPECT_EQ(bind_field('S', 4, 2, &amount), 0);
  EXPECT_EQ(value_address('S', 4, 2), &amount);
  EXPECT_EQ(value_address('S', 4, 1), a);

  // 46 is returned when the section exists but has no such field, 42 when the section itself is
  // missing. value_address can only return null, so there the message is what reports the miss.
  struct Miss {
    int section, number, message;
  } misses[] = {{4, 3, 46}, {9, 1, 42}, {6, 1, 46}};
  for (const auto& m : misses) {
    message_pending = false;
    EXPECT_EQ(value_address('S', m.section, m.number), nullptr) << m.section << "/" << m.number;
    EXPECT_TRUE(message_pending);
    message_pending = false;
    EXPECT_EQ(bind_field('S', m.section, m.number, &amount), m.message)
        << m.section << "/" << m.number;
  }
}

TEST_F(ScreenFormat, BoundVariableIsShownAtItsOccurrence) {
  write(build_file(group_program(), Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  char name[6] = "SMITH";
  double amount = 1234.5;
  ASSERT_EQ(bind_field('S', 4, 1, name), 0);
  ASSERT_EQ(bind_field('S', 4, 2, &amount), 0);
  // Relies on a section's fields lying next to each other in file order: the one after the first
  // is number 2.
  FormatEntry* amount_field = find_format_entry(4, kKindField) + 1;
  amount_field->bytes[kFieldFormat] = 2;
  // Occurrence 3 has the offset (2, 0), so both fields move from row 6 to row 8, including the
  // amount, which is not marked as a group itself. Row 6 must stay blank.
  EXPECT_EQ(show_section_values(4, 3), 0);
  EXPECT_EQ(screen_text(8, 2, 5), "SMITH");
  EXPECT_EQ(screen_text(8, 20, 9), " 1234.50 ");
  EXPECT_EQ(screen_text(6, 2, 5), "     ");
}

TEST_F(ScreenFormat, FieldRangeIsSetOnlyOnLimitChecks) {
  ProgramEntries programs;
  programs[19] = {
      make_entry(1, kKindArea, 0, 0),
      make_field_entry(1, 2, 2, value_field(1, 'D', 9)),
      make_field_entry(1, 3, 2, value_field(2, 'T', 1)),
      make_range_check(1, 2, 2, 'F', "0", "10", 1),
      make_list_check(1, 3, 2, 'S', 3, "A|B|C"),
  };
  // Ties the list check to field 2, so that asking for field 2 does reach a check, but one without
  // limits.
  put_be16(programs[19].back().bytes + kCheckDataNumber, 2);
  write(build_file(programs, Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  EXPECT_EQ(set_field_range(1, 1, "-5.5", "99999.99"), 0);
  FormatEntry* check = find_format_entry(1, kKindCheck);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(entry_text(*check, kCheckLow, kCheckLimitWidth), "-5.5");
  EXPECT_EQ(entry_text(*check, kCheckHigh, kCheckLimitWidth), "99999.99");
  // Field 2 has only a list check, field 9 does not exist and neither does section 7. All three
  // are refused with the same number, 42.
  struct Case {
    int section, number;
  } refused[] = {{1, 2}, {1, 9}, {7, 1}};
  for (const auto& c : refused) {
    message_pending = false;
    EXPECT_EQ(set_field_range(c.section, c.number, "1", "2"), 42) << c.section << "/" << c.number;
    EXPECT_TRUE(message_pending);
  }
}

TEST_F(ScreenFormat, DecimalsFollowTheirCategory) {
  FieldDefinition none = value_field(1, 'D', 9);
  none.format = 0x82;
  FieldDefinition second = value_field(2, 'D', 9);
  second.decimals_category = 2;
  FieldDefinition fifth = value_field(3, 'D', 9);
  fifth.decimals_category = 5;
  ProgramEntries programs;
  programs[19] = {make_entry(1, kKindArea, 0, 0), make_field_entry(1, 1, 1, none),
                  make_field_entry(1, 2, 1, second), make_field_entry(1, 3, 1, fifth)};
  write(build_file(programs, Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  // Category n takes element n - 1: category 2 gets 2 and category 5 gets 0x84, the high bit
  // included. The field without a category keeps its own 0x82.
  const uint8_t decimals[5] = {1, 2, 3, 4, 0x84};
  apply_decimals(decimals);
  FormatEntry* field = find_format_entry(1, kKindField);
  EXPECT_EQ(field[0].bytes[kFieldFormat], 0x82);
  EXPECT_EQ(field[1].bytes[kFieldFormat], 2);
  EXPECT_EQ(field[2].bytes[kFieldFormat], 0x84);
}

TEST_F(ScreenFormat, FreedSetFailsEverySearchCleanly) {
  write(build_file(three_programs(), Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  free_screen_formats();
  EXPECT_EQ(find_format_entry(1, kKindText), nullptr);
  message_pending = false;
  EXPECT_EQ(value_address('S', 1, 7), nullptr);
  EXPECT_TRUE(message_pending);
}

// Unlike the freed set above, this also requires the bound variable lists of both the screen and
// the print sets to be empty. A reference kept from program 19 would otherwise lead program 20's
// field 7 to the old variable.
TEST_F(ScreenFormat, ForgottenSetsHoldNothingAndLoadAgain) {
  write(build_file(three_programs(), Directory::kPresent));
  ASSERT_EQ(load(19), 0);
  char text[9] = "ABC";
  ASSERT_EQ(bind_field('S', 1, 7, text), 0);
  forget_screen_formats();
  EXPECT_EQ(find_format_entry(1, kKindText), nullptr);
  EXPECT_EQ(screen_formats.bound.used, 0);
  EXPECT_EQ(print_layouts.bound.used, 0);
  // The next program loads its own entries; nothing of the last binding stays.
  ASSERT_EQ(load(20), 0);
  FormatEntry* marker = find_format_entry(1, kKindText);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(entry_text(*marker, kTextChars, kTextWidth), "Program 20");
  EXPECT_NE(value_address('S', 1, 7), static_cast<void*>(text));
}

}  // namespace

namespace {

// A print layout in memory form as the report layer leaves it: line 1 with
// program fields 4 and 5, line 2 with field 4 again (a slot of its own).
struct LayoutFixture : ::testing::Test {
  LayoutFixture() {
    message_pending = true;  // reports are dropped; only results count here
    FieldDefinition field_definition;
    field_definition.source = 'V';
    field_definition.type = 'D';
    field_definition.width = 9;
    int number = 0;
    for (auto [line, field] : {std::pair{1, 4}, {1, 5}, {2, 4}}) {
      field_definition.data_number = field;
      table[number] = make_field_entry(line, 1, 1 + number * 10, field_definition);
      // The entry keeps a reference into the bound list, not the address itself, so the list has
      // to hold the slot before the entry is usable.
      set_entry_value_ref(table[number],
                          add_bound_variable(print_layouts.bound, slots + number * kValueSlotSize));
      ++number;
    }
    // Searches have no count to go by, so the fourth element closes the three fields.
    fill_end_marker(table[number]);
    empty_table = print_layouts.table;
    print_layouts.table = table;
    print_layouts.slots = nullptr;
  }
  ~LayoutFixture() override {
    report_reference_finder = nullptr;
    // The table is not the arena's: put back the empty set's own marker.
    print_layouts.table = empty_table;
    clear_bound_variables(print_layouts.bound);
    message_pending = false;
  }
  FormatEntry* empty_table = nullptr;
  FormatEntry table[4];
  uint8_t slots[3 * kValueSlotSize] = {};
};

TEST_F(LayoutFixture, ReportModeFindsAndBindsProgramFieldsByLineAndNumber) {
  EXPECT_EQ(value_address('R', 1, 4), slots);
  EXPECT_EQ(value_address('R', 1, 5), slots + kValueSlotSize);
  EXPECT_EQ(value_address('R', 2, 4), slots + 2 * kValueSlotSize);
  EXPECT_EQ(value_address('R', 2, 5), nullptr);
  EXPECT_EQ(value_address('R', 3, 4), nullptr);
  // The screen set knows nothing of the layout.
  EXPECT_EQ(value_address('S', 1, 4), nullptr);
  double total = 0;
  EXPECT_EQ(bind_field('R', 2, 4, &total), 0);
  EXPECT_EQ(value_address('R', 2, 4), &total);
  EXPECT_EQ(value_address('R', 1, 4), slots);
  EXPECT_EQ(bind_field('R', 3, 4, &total), 42);
  EXPECT_EQ(bind_field('R', 1, 6, &total), 46);
}

// Holds one 32-bit big-endian reference, where zero means that nothing is bound yet.
uint8_t low_memory_reference[4];

uint8_t* find_in_low_memory_table(int line, int number) {
  return line == 7 && number == 9 ? low_memory_reference : nullptr;
}

TEST_F(LayoutFixture, ReportsOwnTableIsAskedWhileItIsSelected) {
  std::memset(low_memory_reference, 0, sizeof low_memory_reference);
  report_reference_finder = find_in_low_memory_table;
  double amount = 0;
  EXPECT_EQ(value_address('R', 7, 9), nullptr);
  EXPECT_EQ(bind_field('R', 7, 9, &amount), 0);
  EXPECT_NE(get_be32(low_memory_reference), 0u);
  EXPECT_EQ(value_address('R', 7, 9), &amount);
  EXPECT_EQ(value_address('R', 1, 4), nullptr);
  EXPECT_EQ(bind_field('R', 1, 4, &amount), 46);
}

}  // namespace

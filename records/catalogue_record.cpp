/*
 * Builds a whole file catalogue in memory. make_catalogue sorts the files by number and the groups
 * within each file, then writes a definition record per file, followed by the field records of its
 * groups, and a closing record at the end. open_files depends on this order: it searches by file
 * number and group, then reads on from the definition through the field records.
 */
#include "records/catalogue_record.h"

#include <algorithm>

#include "records/data_file_header.h"
#include "services/big_endian.h"

namespace {

constexpr int kIndexPairCount = 7;

// The sum of the key fields' lengths of a group: the previous values its
// view needs.
int key_bytes(const CatalogueGroup& group) {
  int total = 0;
  for (const CatalogueField& f : group.fields) {
    if (f.key_class == 'P' || f.key_class == 'S') total += f.length;
  }
  return total;
}

// Counts a field once for each group it appears in, as load_fields makes a table entry for each
// appearance.
int field_count(const CatalogueFile& file) {
  int total = 0;
  for (const CatalogueGroup& g : file.groups) total += static_cast<int>(g.fields.size());
  return total;
}

}  // namespace

CatalogueRecord make_definition_record(const CatalogueFile& file) {
  CatalogueRecord r{};
  r[kDefFileNo] = static_cast<uint8_t>(file.file_no);
  r[kDefGroup] = 0;
  put_be16(&r[kDefRecordLength], static_cast<uint16_t>(file.record_length));
  put_be16(&r[kDefFieldCount], static_cast<uint16_t>(field_count(file)));
  int prev = file.prev_area_size;
  // 0 asks for the size to be worked out. The groups share one area, so the largest need counts
  // and not the sum: key bytes of 6 and 10 give 10.
  if (prev == 0) {
    for (const CatalogueGroup& g : file.groups) prev = std::max(prev, key_bytes(g));
  }
  put_be16(&r[kDefPrevAreaSize], static_cast<uint16_t>(prev));
  r[kDefPathIndex] = static_cast<uint8_t>(file.path_index);
  r[kDefKind] = static_cast<uint8_t>(file.kind);
  for (int k = 0; k < kIndexPairCount; ++k) {
    // Pairs without an index stay 0, and indexes past the seventh are not stored.
    if (k < static_cast<int>(file.indexes.size())) {
      r[kDefIndexes + 2 * k] = static_cast<uint8_t>(file.indexes[k].index_file_no);
      r[kDefIndexes + 2 * k + 1] = static_cast<uint8_t>(file.indexes[k].key_class);
    }
  }
  return r;
}

CatalogueRecord make_field_record(int file_no, int group, int sequence,
                                  const std::vector<CatalogueField>& fields) {
  CatalogueRecord r{};
  r[kFldFileNo] = static_cast<uint8_t>(file_no);
  r[kFldGroup] = static_cast<uint8_t>(group);
  r[kFldSequence] = static_cast<uint8_t>(sequence);
  int n = std::min(static_cast<int>(fields.size()), kFldMaxDefinitions);
  for (int i = 0; i < n; ++i) {
    uint8_t* d = &r[kFldDefinitions + i * kFldDefinitionSize];
    put_be16(d + kFieldDefNumber, static_cast<uint16_t>(fields[i].field_no));
    d[kFieldDefClass] = static_cast<uint8_t>(fields[i].key_class);
    d[kFieldDefType] = static_cast<uint8_t>(fields[i].data_type);
    d[kFieldDefLength] = static_cast<uint8_t>(fields[i].length);
  }
  put_be16(&r[kFldCount], static_cast<uint16_t>(n));
  return r;
}

std::vector<CatalogueRecord> make_catalogue(std::vector<CatalogueFile> files, int work_path_index) {
  // files is a copy, so sorting it leaves the caller's list as it was.
  std::sort(files.begin(), files.end(),
            [](const CatalogueFile& a, const CatalogueFile& b) { return a.file_no < b.file_no; });
  // Record 0 is kept for the header, which makes each position in the vector the record's number.
  std::vector<CatalogueRecord> records(1);
  for (CatalogueFile& file : files) {
    records.push_back(make_definition_record(file));
    std::sort(file.groups.begin(), file.groups.end(),
              [](const CatalogueGroup& a, const CatalogueGroup& b) { return a.group < b.group; });
    for (const CatalogueGroup& g : file.groups) {
      int sequence = 0;
      size_t first = 0;
      // Runs at least once, so a group without fields still gets a record, with a count of 0. If a
      // record held 20 fields, 45 would be split into 20, 20 and 5, with sequences 0, 1 and 2.
      do {
        size_t last = std::min(g.fields.size(), first + kFldMaxDefinitions);
        std::vector<CatalogueField> part(g.fields.begin() + static_cast<long>(first),
                                         g.fields.begin() + static_cast<long>(last));
        records.push_back(make_field_record(file.file_no, g.group, sequence++, part));
        first = last;
      } while (first < g.fields.size());
    }
  }
  // The closing record sorts after every file and is not free.
  CatalogueRecord closing{};
  closing[kDefFileNo] = 0xFF;
  closing[kDefGroup] = 0xFF;
  closing[kDefPathIndex] = static_cast<uint8_t>(work_path_index);
  records.push_back(closing);

  DataFileHeader header;
  // The header is filled last, when the number of records is known. With 12 entries the highest
  // record is 11 and the next free one 12.
  header.highest_record = static_cast<int32_t>(records.size()) - 1;
  header.record_count = header.highest_record;
  header.capacity = header.highest_record;
  header.next_free = header.highest_record + 1;
  encode_header(header, records[0].data());
  return records;
}

int field_record_count(const uint8_t* record) {
  int n = get_be16(record + kFldCount);
  // The cap keeps a damaged count from leading load_fields past the end of the record.
  return std::min(n, kFldMaxDefinitions);
}

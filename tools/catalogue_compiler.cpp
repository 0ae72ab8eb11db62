/*
 * Compiles the source lines of a file catalogue into a CatalogueSource, turns that into catalogue
 * records, and reads such records back. compile_catalogue takes the lines in order, then computes
 * offsets and lengths, then checks index files against the files that name them, since an index
 * may be defined further down. catalogue_bytes relies on the ascending groups enforced there.
 * Faults in the source end the compilation through source_fail or a SourceError, while
 * read_catalogue returns false with a text. Labels and max_levels are not passed on to the
 * records, so reading back does not restore them.
 */
#include "tools/catalogue_compiler.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "records/catalogue_record.h"
#include "records/storage_type.h"
#include "services/big_endian.h"

// A field is known by group and number together; the same number may stand in several groups. The
// pointer holds until `fields` is changed.
const CatField* CatFile::find(int group, int number) const {
  for (const auto& f : fields) {
    if (f.group == group && f.number == number) return &f;
  }
  return nullptr;
}

const CatFile* CatalogueSource::find(int number) const {
  for (const auto& f : files) {
    if (f.number == number) return &f;
  }
  return nullptr;
}

// 0 means that no file names this index; it cannot be mistaken for an owner because file numbers
// start at 1. There is at most one owner, as compile_catalogue refuses an index named twice.
int index_owner(const CatalogueSource& catalogue, int index_file) {
  for (const auto& f : catalogue.files) {
    for (const auto& ix : f.indexes) {
      if (ix.file == index_file) return f.number;
    }
  }
  return 0;
}

namespace {

// Lays the fields of each group out one after the other and sizes the record
// and its previous-value area.
void lay_out(CatFile& file) {
  // Both maps start each group at 0, so groups lie over the same bytes and the longest decides the
  // record. With fields of 4 and 10 bytes in group 1 and 6 and 20 in group 2, the offsets are 0, 4
  // and 0, 6, and the longest is 26.
  std::map<int, int> cursor, prev;
  int longest = 0;
  for (auto& f : file.fields) {
    f.offset = cursor[f.group];
    cursor[f.group] += f.length;
    longest = std::max(longest, cursor[f.group]);
    // Only key fields count towards the previous-value area, and it is sized for the group with
    // the most key bytes, not for the sum of the groups.
    if (f.key_class == 'P' || f.key_class == 'S') {
      prev[f.group] += f.length;
      file.prev_size = std::max(file.prev_size, prev[f.group]);
    }
  }
  if (file.kind == kKindIndexFile) {
    // Key fields of 10 bytes make a key of 14; with node_keys=10 the node is 6 + 10 * (14 + 4) =
    // 186 bytes. read_catalogue works node_keys out from these same numbers, so the two must
    // change together.
    file.key_length = longest + 4;
    // A node: key count (2), child 0 (4), then node_keys entries of key + child.
    file.record_length = 6 + file.node_keys * (file.key_length + 4);
    file.record_length = std::max(file.record_length, 32);
  } else {
    // Record 0 carries the 16-byte header; a free record needs six bytes.
    file.record_length = std::max(longest, kHeaderSize);
  }
}

}  // namespace

// `current` and `group` carry the place in the source from line to line: a file line sets the one
// and clears the other, and group and field lines build on them. The code after each source_fail
// counts on it not returning.
CatalogueSource compile_catalogue(const std::vector<SourceLine>& lines) {
  CatalogueSource cat;
  CatFile* current = nullptr;
  int group = 0;
  // Remembers which line named each index, so that the checks after the loop can report a fault
  // there. The pointers go into `lines`, which outlives them.
  std::map<int, const SourceLine*> index_named_at;
  for (const auto& line : lines) {
    const std::string& what = word_at(line, 0, "keyword");
    if (what == "file") {
      CatFile file;
      file.number = int_at(line, 1, 1, 99, "file number");
      if (cat.find(file.number))
        source_fail(line, "file " + std::to_string(file.number) + " defined twice");
      if (!cat.files.empty() && file.number < cat.files.back().number) {
        source_fail(line, "files must be given in ascending order");
      }
      NamedWords named =
          named_words(line, 2, {"kind", "path", "indexes", "node_keys", "max_levels"});
      file.kind = named.letter("kind", 0);
      if (file.kind == 0) source_fail(line, "file needs kind=");
      file.path = named.number("path", -1, 1, 255);
      if (file.path < 0) source_fail(line, "file needs path=");
      std::string pairs = named.text("indexes", "");
      if (!pairs.empty() && file.kind != kKindRecordFile)
        source_fail(line, "only a record file has indexes");
      // Cuts the list at its commas: "12P,13S" gives file 12 with class P, then file 13 with class
      // S. The class is the last character and the number all before it. An empty pair between two
      // commas is refused as too short.
      size_t pos = 0;
      while (pos < pairs.size()) {
        size_t comma = pairs.find(',', pos);
        if (comma == std::string::npos) comma = pairs.size();
        std::string pair = pairs.substr(pos, comma - pos);
        pos = comma + 1;
        if (pair.size() < 2)
          source_fail(line, "index pair '" + pair + "' needs a file number and a class");
        CatIndex ix;
        ix.key_class = pair.back();
        if (ix.key_class != 'P' && ix.key_class != 'S')
          source_fail(line, "index class must be P or S");
        ix.file = parse_int(line, pair.substr(0, pair.size() - 1), 1, 99, "index file");
        if (index_named_at.count(ix.file)) source_fail(line, "index file " + pair + " named twice");
        index_named_at[ix.file] = &line;
        file.indexes.push_back(ix);
      }
      if (file.indexes.size() > kCatIndexPairCount) source_fail(line, "more than seven indexes");
      if (file.kind == kKindIndexFile) {
        file.node_keys = named.number("node_keys", 0, 4, 200);
        // A missing node_keys arrives as 0, which is even, so it has to be refused separately.
        if (file.node_keys % 2 != 0 || file.node_keys == 0)
          source_fail(line, "node_keys must be an even number of 4 or more");
        file.max_levels = named.number("max_levels", 0, 1, 32);
        if (file.max_levels == 0) source_fail(line, "index file needs max_levels=");
      } else if (named.has("node_keys") || named.has("max_levels")) {
        source_fail(line, "node_keys and max_levels belong to index files");
      }
      cat.files.push_back(file);
      // Taken anew after each push_back, because the vector may have moved its files and an older
      // pointer would dangle.
      current = &cat.files.back();
      // The new file must open its own groups; without this its fields could fall into the last
      // group of the file before.
      group = 0;
    } else if (what == "group") {
      if (!current) source_fail(line, "group before any file");
      int g = int_at(line, 1, 1, 254, "group");
      // Ascending groups, each given once, keep the fields of a group together, which
      // catalogue_bytes needs to write each group once.
      if (g < group) source_fail(line, "groups must be given in ascending order");
      if (g == group) source_fail(line, "group " + std::to_string(g) + " given twice");
      if (current->kind == kKindIndexFile && g != 1)
        source_fail(line, "an index file has only group 1");
      group = g;
    } else if (what == "field") {
      if (!current || group == 0) source_fail(line, "field before any group");
      CatField f;
      f.group = group;
      f.number = int_at(line, 1, 1, 32767, "field number");
      const std::string& type = word_at(line, 2, "data type");
      if (type.size() != 1) source_fail(line, "data type must be one letter");
      f.type = type[0];
      f.length = int_at(line, 3, 1, 254, "length");
      // 0 stands for a type without a length of its own, for which the length given is taken.
      int fixed = storage_size(f.type);
      if (fixed != 0 && f.length != fixed) {
        source_fail(line, "type " + type + " is " + std::to_string(fixed) + " bytes long");
      }
      NamedWords named = named_words(line, 4, {"key", "label"});
      f.key_class = named.letter("key", ' ');
      if (f.key_class != ' ' && f.key_class != 'P' && f.key_class != 'S')
        source_fail(line, "key must be P or S");
      f.label = named.text("label", "");
      if (current->find(group, f.number)) {
        source_fail(line, "field " + std::to_string(f.number) + " given twice in group " +
                              std::to_string(group));
      }
      current->fields.push_back(f);
    } else if (what == "work_path") {
      cat.work_path = int_at(line, 1, 1, 255, "work path");
    } else {
      source_fail(line, "unknown keyword '" + what + "'");
    }
  }
  // The layout waits until all fields are known, since lengths depend on the longest group.
  for (auto& f : cat.files) lay_out(f);
  for (const auto& [ix, at] : index_named_at) {
    const CatFile* index = cat.find(ix);
    if (!index) source_fail(*at, "index file " + std::to_string(ix) + " is not defined");
    if (index->kind != kKindIndexFile)
      source_fail(*at, "file " + std::to_string(ix) + " is not an index file");
    // The owner is there: the index number got into the map only from a pair that was also stored
    // in a file's `indexes`.
    const CatFile* owner = cat.find(index_owner(cat, ix));
    for (const auto& k : index->fields) {
      // An index's key fields carry the numbers of the data fields they copy, looked up in group 2
      // of the owner. Type and length must agree, or the key would not hold the field's bytes as
      // the data record does.
      const CatField* data = owner->find(2, k.number);
      if (!data)
        source_fail(*at, "key field " + std::to_string(k.number) + " of index " +
                             std::to_string(ix) + " is not in group 2 of its data file");
      if (data->type != k.type || data->length != k.length) {
        source_fail(*at, "key field " + std::to_string(k.number) + " of index " +
                             std::to_string(ix) + " differs from its data field");
      }
    }
  }
  for (const auto& f : cat.files) {
    if (f.kind == kKindIndexFile && f.fields.empty()) {
      throw SourceError{lines.empty() ? "" : lines.front().file, 0,
                        "index file " + std::to_string(f.number) + " has no key fields"};
    }
  }
  // 0 means no work_path line was given, as the keyword takes 1 to 255; the first file's path
  // serves instead.
  if (cat.work_path == 0 && !cat.files.empty()) cat.work_path = cat.files.front().path;
  return cat;
}

std::vector<uint8_t> catalogue_bytes(const CatalogueSource& cat) {
  std::vector<CatalogueFile> files;
  for (const auto& f : cat.files) {
    CatalogueFile out;
    out.file_no = f.number;
    out.record_length = f.record_length;
    out.prev_area_size = f.prev_size;
    out.path_index = f.path;
    out.kind = f.kind;
    for (const auto& ix : f.indexes) out.indexes.push_back({ix.file, ix.key_class});
    for (const auto& fd : f.fields) {
      // Opens a group whenever the number changes from one field to the next, so fields of one
      // group that did not stand together would come out as two groups.
      if (out.groups.empty() || out.groups.back().group != fd.group)
        out.groups.push_back({fd.group, {}});
      out.groups.back().fields.push_back({fd.number, fd.key_class, fd.type, fd.length});
    }
    files.push_back(out);
  }
  std::vector<uint8_t> bytes;
  for (const auto& r : make_catalogue(files, cat.work_path))
    bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

// Record 0 is the header, the highest record holds the work path, and those between are each
// file's definition record followed by its field records. `cat` is emptied first and may be partly
// filled when the result is false.
bool read_catalogue(const std::vector<uint8_t>& bytes, CatalogueSource& cat, std::string& error) {
  cat = CatalogueSource{};
  if (bytes.size() < static_cast<size_t>(kCatalogueRecordSize) ||
      bytes.size() % kCatalogueRecordSize != 0) {
    error = "the catalogue's size is not a whole number of records";
    return false;
  }
  DataFileHeader h = decode_header(bytes.data());
  // Record 0 is not counted: five records leave places 1 to 4, and the highest record must be one
  // of them, or the reads below would leave the buffer.
  size_t places = bytes.size() / kCatalogueRecordSize - 1;
  if (h.highest_record < 1 || static_cast<size_t>(h.highest_record) > places) {
    error = "the catalogue's header names record " + std::to_string(h.highest_record) + " of " +
            std::to_string(places);
    return false;
  }
  auto rec = [&](int32_t n) {
    return bytes.data() + static_cast<size_t>(n) * kCatalogueRecordSize;
  };
  cat.work_path = rec(h.highest_record)[kDefPathIndex];
  int32_t n = 1;
  while (n < h.highest_record) {
    const uint8_t* def = rec(n);
    // Byte 1 is zero in a definition record and not zero in a field record; byte 0 is the file
    // number in both.
    if (def[1] != 0) {
      error = "catalogue record " + std::to_string(n) + " is not a definition record";
      return false;
    }
    CatFile f;
    f.number = def[0];
    f.record_length = get_be16(def + kDefRecordLength);
    f.prev_size = get_be16(def + kDefPrevAreaSize);
    f.path = def[kDefPathIndex];
    f.kind = static_cast<char>(def[kDefKind]);
    for (int i = 0; i < kCatIndexPairCount; ++i) {
      int ix = def[kDefIndexes + 2 * i];
      // The pairs stand without gaps, so the first 0 or 255 ends them.
      if (ix == 0 || ix == 255) break;
      f.indexes.push_back({ix, static_cast<char>(def[kDefIndexes + 2 * i + 1])});
    }
    ++n;
    std::map<int, int> cursor;
    while (n < h.highest_record && rec(n)[0] == f.number && rec(n)[1] != 0) {
      const uint8_t* r = rec(n);
      int g = r[kFldGroup];
      // Sequence 0 starts a group at offset 0; later records of the same group go on from the
      // cursor. If the first holds 40 bytes of fields, the next begins at offset 40.
      if (r[kFldSequence] == 0) cursor[g] = 0;
      // The count comes from the bytes read, so it is held to the number of definitions a record
      // has room for.
      int count = std::min<int>(get_be16(r + kFldCount), kFldMaxDefinitions);
      for (int i = 0; i < count; ++i) {
        const uint8_t* d = r + kFldDefinitions + i * kFldDefinitionSize;
        CatField fd;
        fd.group = g;
        fd.number = get_be16(d);
        fd.key_class = static_cast<char>(d[2]);
        fd.type = static_cast<char>(d[3]);
        fd.length = d[4];
        fd.offset = cursor[g];
        cursor[g] += fd.length;
        f.fields.push_back(fd);
      }
      ++n;
    }
    if (f.kind == kKindIndexFile) {
      int key = 0;
      for (const auto& fd : f.fields) key += fd.length;
      f.key_length = key + 4;
      // Undoes the sizing in lay_out: for a node of 186 bytes and a key of 14, (186 - 6) / 18
      // gives 10.
      f.node_keys = (f.record_length - 6) / (f.key_length + 4);
    }
    cat.files.push_back(f);
  }
  return true;
}

/*
 * Turns units into journal bytes and back: a head, entries that each carry a checksum, and a
 * trailer that closes the record. UnitWriter appends these pieces to a buffer of the caller's and
 * must be called in that order, because head starts the running chain and count, entry advances
 * them and trailer stores them. read_unit walks the same bytes from the head, recomputes chain and
 * count, and sorts the record by what it finds at its end. apply_entry then carries a single entry
 * into a data file, and next_sound_entry looks for entries that can still be read behind a damaged
 * place. Nothing is kept between calls except the fields of the writer.
 */
#include "records/journal_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/raw_files.h"
#include "services/big_endian.h"

namespace {

constexpr char kJournalMagic[] = "VNJRNL02";
constexpr char kHeadMagic[] = "VNUH";
constexpr char kDiscardedMagic[] = "VNUV";
constexpr char kEntryMagic[] = "VE";
constexpr char kTrailerMagic[] = "VNUT";

// The checksum covers the 24 bytes before it, bytes 16 to 23 included, which encode_journal_header
// leaves zero.
constexpr int kJhHorizon = 8;
constexpr int kJhChecksum = 24;

// The head's checksum covers bytes 4 to 23 only. The magic stays outside it, so a head can be
// turned into a discarded one without changing its sum.
constexpr int kUhUnit = 8;
constexpr int kUhFlags = 16;
constexpr int kUhChecksum = 24;

constexpr int kEhKind = 2;
constexpr int kEhFile = 4;
constexpr int kEhOffset = 8;
constexpr int kEhLength = 16;
constexpr int kEhExtra = 24;
constexpr int kEhChecksum = 32;

// These are offsets in the trailer's fixed part. The path table follows that part, then padding,
// and the trailer's own checksum fills its last 8 bytes, wherever kThBytes puts its end.
constexpr int kThBytes = 4;
constexpr int kThUnit = 8;
constexpr int kThSequence = 16;
constexpr int kThHead = 24;
constexpr int kThEntries = 32;
constexpr int kThChain = 40;
constexpr int kThFlags = 48;
constexpr int kThFiles = 52;

// The most bytes one entry or trailer may hold: a record, a node or a path
// table is far smaller; anything larger is not an entry.
constexpr int kMostEntryBytes = 1 << 20;
constexpr int kMostTrailerBytes = 1 << 16;
constexpr int kScanChunk = 1 << 16;

// Each kind of piece starts its checksum from a seed of its own, so bytes summed as one kind do
// not pass as another.
constexpr uint64_t kSeedHeader = 0x6A09E667F3BCC908ull;
constexpr uint64_t kSeedHead = 0xBB67AE8584CAA73Bull;
constexpr uint64_t kSeedEntry = 0x3C6EF372FE94F82Bull;
constexpr uint64_t kSeedTrailer = 0xA54FF53A5F1D36F1ull;
constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

// A short read becomes EIO, so callers need not look at the count. read_unit relies on this: EIO
// at a head means no record is there, and EIO within an entry's bytes counts as damage.
int read_exactly(int file, int64_t offset, uint8_t* buffer, int size) {
  int count = 0;
  const int e = raw_read(file, offset, buffer, size, &count);
  if (e != 0) return e;
  return count == size ? 0 : EIO;
}

uint64_t mix_u64(uint64_t seed, uint64_t value) {
  uint8_t bytes[8];
  put_be64(bytes, value);
  return journal_mix(seed, bytes, 8);
}

// The seed of the entries of unit `unit`: an entry left by another unit
// is not sound as one of this one's.
uint64_t entry_seed(uint64_t unit) { return mix_u64(kSeedEntry, unit); }

// The entry's checksum over its head (without the checksum) and its bytes,
// read from the journal in pieces.
int entry_checksum(int file, uint64_t unit, const uint8_t* head, int64_t at, int length,
                   uint64_t* sum) {
  uint64_t h = journal_mix(entry_seed(unit), head, kEhChecksum);
  uint8_t buffer[8192];
  for (int done = 0; done < length;) {
    const int n = std::min<int>(length - done, sizeof buffer);
    const int e = read_exactly(file, at + done, buffer, n);
    if (e != 0) return e;
    h = journal_mix(h, buffer, n);
    done += n;
  }
  *sum = h;
  return 0;
}

// Reads `files` rows of a two-byte path length, the path and an eight-byte size; a path of 10
// bytes makes a row of 20. Each row is measured against what remains before its path is read.
// Bytes left after the last row are accepted, because a trailer pads its table. On false, `out`
// may hold the rows read so far.
bool decode_table(const uint8_t* bytes, int length, int files, std::vector<JournalFileEntry>* out) {
  out->clear();
  int at = 0;
  for (int i = 0; i < files; ++i) {
    if (length - at < 2) return false;
    const int path_length = get_be16(bytes + at);
    if (length - at - 2 < path_length + 8) return false;
    JournalFileEntry f;
    f.path.assign(reinterpret_cast<const char*>(bytes + at + 2), static_cast<size_t>(path_length));
    f.size_before = static_cast<int64_t>(get_be64(bytes + at + 2 + path_length));
    out->push_back(f);
    at += 2 + path_length + 8;
  }
  return at <= length;
}

// Reads the trailer at `at`; true when it is sound and belongs to a unit
// numbered `unit` (`exact`) or `unit` or more, whose head is at `head`.
bool read_trailer(int file, int64_t at, int64_t limit, int64_t head, uint64_t unit, bool exact,
                  UnitRecord* out, uint64_t* chain, int64_t* entries) {
  // The smallest trailer is the fixed part and its 8-byte checksum.
  if (limit - at < kTrailerHeadSize + 8) return false;
  uint8_t fixed[kTrailerHeadSize];
  if (read_exactly(file, at, fixed, kTrailerHeadSize) != 0) return false;
  if (std::memcmp(fixed, kTrailerMagic, 4) != 0) return false;
  const int64_t bytes = get_be32(fixed + kThBytes);
  // The size comes from bytes not yet checked, so it is bounded by the cap and by the end of the
  // journal before it decides an allocation and a read.
  if (bytes < kTrailerHeadSize + 8 || bytes > kMostTrailerBytes || bytes % 8 != 0 ||
      limit - at < bytes) {
    return false;
  }
  std::vector<uint8_t> all(static_cast<size_t>(bytes));
  if (read_exactly(file, at, all.data(), static_cast<int>(bytes)) != 0) return false;
  if (journal_mix(kSeedTrailer, all.data(), bytes - 8) != get_be64(all.data() + bytes - 8)) {
    return false;
  }
  // A trailer names the offset of its head. One left over from a record that began elsewhere is
  // refused here even though its checksum is right.
  if (static_cast<int64_t>(get_be64(all.data() + kThHead)) != head) return false;
  const uint64_t its_unit = get_be64(all.data() + kThUnit);
  if (exact ? its_unit != unit : its_unit < unit) return false;
  std::vector<JournalFileEntry> files;
  if (!decode_table(all.data() + kTrailerHeadSize, static_cast<int>(bytes - 8 - kTrailerHeadSize),
                    static_cast<int>(get_be32(all.data() + kThFiles)), &files)) {
    return false;
  }
  // The outputs are set only after every test has passed; a refused trailer leaves them as they
  // were.
  out->unit = its_unit;
  out->sequence = get_be64(all.data() + kThSequence);
  out->flags = all[kThFlags];
  out->files = std::move(files);
  out->files_known = true;
  out->end = at + bytes;
  *chain = get_be64(all.data() + kThChain);
  *entries = static_cast<int64_t>(get_be64(all.data() + kThEntries));
  return true;
}

// Looks from `from` on for the sound trailer of the unit at `head`.
bool find_trailer(int file, int64_t from, int64_t limit, int64_t head, uint64_t unit, bool exact,
                  UnitRecord* out) {
  std::vector<uint8_t> chunk(kScanChunk + 8);
  // The search steps by 8 bytes from an aligned place, so it finds only trailers that begin at a
  // multiple of 8. A chunk is itself a multiple of 8 long, so a four-byte tag at such a place
  // never lies across two chunks.
  for (int64_t at = align8(from); at < limit; at += kScanChunk) {
    const int n = static_cast<int>(std::min<int64_t>(kScanChunk, limit - at));
    int count = 0;
    // A failed read ends the search as if there were no trailer; the caller is not told the
    // difference.
    if (raw_read(file, at, chunk.data(), n, &count) != 0 || count < 4) return false;
    for (int i = 0; i + 4 <= count; i += 8) {
      if (std::memcmp(chunk.data() + i, kTrailerMagic, 4) != 0) continue;
      UnitRecord found;
      uint64_t chain = 0;
      int64_t entries = 0;
      if (read_trailer(file, at + i, limit, head, unit, exact, &found, &chain, &entries)) {
        // Only what the trailer knows is copied. The caller keeps its own head, state and grows,
        // which `found` does not have.
        out->trailer = at + i;
        out->end = found.end;
        out->sequence = found.sequence;
        out->flags = found.flags;
        out->files = std::move(found.files);
        out->files_known = true;
        out->unit = found.unit;
        return true;
      }
    }
  }
  return false;
}

// Checks the tag, the size, the kind and the offset of an entry, but not its checksum, which the
// caller must compare. `entry` may already be filled when the answer is false, so use it only
// after true.
bool read_entry_head(int file, int64_t at, int64_t limit, uint8_t* head, UnitEntry* entry) {
  if (limit - at < kEntryHeadSize) return false;
  if (read_exactly(file, at, head, kEntryHeadSize) != 0) return false;
  if (std::memcmp(head, kEntryMagic, 2) != 0) return false;
  const int64_t length = get_be32(head + kEhLength);
  if (length < 0 || length > kMostEntryBytes || limit - at - kEntryHeadSize < length) return false;
  entry->kind = static_cast<EntryKind>(head[kEhKind]);
  entry->file = get_be16(head + kEhFile);
  entry->offset = static_cast<int64_t>(get_be64(head + kEhOffset));
  entry->extra = static_cast<int64_t>(get_be64(head + kEhExtra));
  entry->length = static_cast<int>(length);
  entry->at = at + kEntryHeadSize;
  // The kind was cast from a raw byte and may be none of the enumerators; such a value falls
  // through the switch and the entry is refused.
  switch (entry->kind) {
    case EntryKind::kFile:
    case EntryKind::kBytes:
    case EntryKind::kFill:
    case EntryKind::kCut:
      return entry->offset >= -1;
  }
  return false;
}

}  // namespace

// Mixes `n` bytes into `h` in blocks of 32, then words of 8, then the rest: 45 bytes take one
// block, one word and a tail of 5. Sums made here are stored in journals, so a change to any step
// makes existing records unreadable.
uint64_t journal_mix(uint64_t h, const uint8_t* p, int64_t n) {
  // Four lanes side by side for the bulk, so the multiplies overlap.
  if (n >= 32) {
    // The lanes start from different values, and they are folded one after the other below, so
    // exchanging two words between lanes changes the result.
    uint64_t lane[4] = {h, h ^ 1, h ^ 2, h ^ 3};
    while (n >= 32) {
      for (int i = 0; i < 4; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        lane[i] = (lane[i] ^ w) * kMix;
        lane[i] ^= lane[i] >> 29;
      }
      p += 32;
      n -= 32;
    }
    h = lane[0];
    for (int i = 1; i < 4; ++i) h = (h ^ lane[i]) * kMix;
  }
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMix;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  // This step runs even when no bytes are left. The tail has at most 7 bytes and fills the low 56
  // bits, while the count goes into the top 8, so a trailing zero byte differs from no byte at
  // all.
  uint64_t tail = 0;
  for (int i = 0; i < n; ++i) tail |= static_cast<uint64_t>(p[i]) << (8 * i);
  h = (h ^ tail ^ (static_cast<uint64_t>(n) << 56)) * kMix;
  return h ^ (h >> 31);
}

// Slot 7 gives UTJRNL07.DAT. Slots of more than two digits widen the name, and the buffer has room
// for five.
std::string journal_file_name(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "UTJRNL%02d.DAT", slot);
  return name;
}

// Rounds up to a multiple of 8 for `n` of zero or more: 13 becomes 16, and 16 stays 16.
int64_t align8(int64_t n) { return (n + 7) / 8 * 8; }

void encode_journal_header(const JournalHeader& h, uint8_t* bytes) {
  std::memset(bytes, 0, kJournalHeaderSize);
  std::memcpy(bytes, kJournalMagic, 8);
  put_be64(bytes + kJhHorizon, h.horizon);
  put_be64(bytes + kJhChecksum, journal_mix(kSeedHeader, bytes, kJhChecksum));
}

// `h` is left alone when the header is not sound.
bool decode_journal_header(const uint8_t* bytes, JournalHeader* h) {
  if (std::memcmp(bytes, kJournalMagic, 8) != 0) return false;
  if (journal_mix(kSeedHeader, bytes, kJhChecksum) != get_be64(bytes + kJhChecksum)) return false;
  h->horizon = get_be64(bytes + kJhHorizon);
  return true;
}

// The room an entry takes in the journal, padding included: 13 bytes of data take the entry head
// and 16 more. The length stored in the entry is the unpadded 13, so both writer and reader must
// come here to find the next entry.
int64_t entry_bytes(int length) { return kEntryHeadSize + align8(length); }

// `unit` and `flags` must be set before this call. Chain and count start afresh here, so a writer
// can serve one unit after another.
void UnitWriter::head(std::vector<uint8_t>& out) {
  const size_t at = out.size();
  out.resize(at + kUnitHeadSize, 0);
  uint8_t* p = out.data() + at;
  std::memcpy(p, kHeadMagic, 4);
  put_be64(p + kUhUnit, unit);
  p[kUhFlags] = flags;
  const uint64_t sum = journal_mix(kSeedHead, p + 4, kUhChecksum - 4);
  put_be64(p + kUhChecksum, sum);
  // The chain starts from the head's checksum, which ties the entries and the trailer to this
  // head.
  chain = sum;
  entries = 0;
}

// `bytes` must not point into `out`, whose storage may move when it grows. `file` is stored in 16
// bits and must be the number of a file already named in the unit by a kFile entry, or the next
// free number when this is that entry; read_unit takes anything else for a break.
void UnitWriter::entry(EntryKind kind, int file, int64_t offset, int64_t extra,
                       const uint8_t* bytes, int length, std::vector<uint8_t>& out) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(entry_bytes(length)), 0);
  uint8_t* p = out.data() + at;
  std::memcpy(p, kEntryMagic, 2);
  p[kEhKind] = static_cast<uint8_t>(kind);
  put_be16(p + kEhFile, static_cast<uint16_t>(file));
  put_be64(p + kEhOffset, static_cast<uint64_t>(offset));
  put_be32(p + kEhLength, static_cast<uint32_t>(length));
  put_be64(p + kEhExtra, static_cast<uint64_t>(extra));
  if (length > 0) std::memcpy(p + kEntryHeadSize, bytes, static_cast<size_t>(length));
  const uint64_t sum = journal_mix(journal_mix(entry_seed(unit), p, kEhChecksum), bytes, length);
  put_be64(p + kEhChecksum, sum);
  // Each sum is folded into the one before, so an entry that is missing, repeated or out of place
  // gives another chain than the trailer's.
  chain = mix_u64(chain, sum);
  ++entries;
}

// `head_offset` is the place of the unit's head in the journal, not in `out`; a reader refuses the
// trailer if they differ. It also refuses one of more than kMostTrailerBytes, which limits how
// many paths, and how long, a unit can name.
void UnitWriter::trailer(uint64_t sequence, int64_t head_offset,
                         const std::vector<JournalFileEntry>& files, std::vector<uint8_t>& out) {
  const size_t at = out.size();
  out.resize(at + kTrailerHeadSize, 0);
  for (const JournalFileEntry& f : files) {
    const size_t t = out.size();
    out.resize(t + 2 + f.path.size() + 8);
    put_be16(out.data() + t, static_cast<uint16_t>(f.path.size()));
    std::memcpy(out.data() + t + 2, f.path.data(), f.path.size());
    put_be64(out.data() + t + 2 + f.path.size(), static_cast<uint64_t>(f.size_before));
  }
  // Pads the trailer to a multiple of 8 with zeros and adds 8 bytes for the checksum. The pointer
  // is taken only after this, since each resize may have moved the buffer.
  out.resize(at + static_cast<size_t>(align8(static_cast<int64_t>(out.size() - at))) + 8, 0);
  uint8_t* p = out.data() + at;
  const int64_t bytes = static_cast<int64_t>(out.size() - at);
  std::memcpy(p, kTrailerMagic, 4);
  put_be32(p + kThBytes, static_cast<uint32_t>(bytes));
  put_be64(p + kThUnit, unit);
  put_be64(p + kThSequence, sequence);
  put_be64(p + kThHead, static_cast<uint64_t>(head_offset));
  put_be64(p + kThEntries, static_cast<uint64_t>(entries));
  put_be64(p + kThChain, chain);
  p[kThFlags] = flags;
  put_be32(p + kThFiles, static_cast<uint32_t>(files.size()));
  put_be64(p + bytes - 8, journal_mix(kSeedTrailer, p, bytes - 8));
}

// Builds the ordinary head for the same unit and flags and changes only its first four bytes. The
// checksum still holds, and so does the chain that begins with it, so read_unit can still walk the
// entries of a discarded record.
void discarded_head(uint64_t unit, uint8_t flags, uint8_t* bytes) {
  UnitWriter w;
  w.unit = unit;
  w.flags = flags;
  std::vector<uint8_t> out;
  w.head(out);
  std::memcpy(bytes, out.data(), kUnitHeadSize);
  std::memcpy(bytes, kDiscardedMagic, 4);
}

// Reads the trailer alone, with its exact unit number, so the files can be learned even when the
// entries are damaged. True says nothing about the entries.
bool read_unit_files(int file, int64_t trailer, int64_t head, uint64_t unit,
                     std::vector<JournalFileEntry>* files) {
  int64_t limit = 0;
  if (raw_size(file, &limit) != 0) return false;
  UnitRecord t;
  uint64_t chain = 0;
  int64_t entries = 0;
  if (!read_trailer(file, trailer, limit, head, unit, true, &t, &chain, &entries)) return false;
  *files = std::move(t.files);
  return true;
}

// Returns 0 whenever the journal could be judged, with the verdict in out->state; another value is
// a read error or what `visit` returned. An empty place, or the leftover of another unit, leaves
// the state of a fresh UnitRecord.
int read_unit(int file, int64_t offset, int64_t limit, uint64_t expected, bool exact,
              int64_t trailer_at, const EntryVisit& visit, UnitRecord* out) {
  *out = UnitRecord{};
  out->head = offset;
  out->end = offset;
  if (limit - offset < kUnitHeadSize) return 0;
  uint8_t head[kUnitHeadSize];
  int e = read_exactly(file, offset, head, kUnitHeadSize);
  if (e != 0) return e == EIO ? 0 : e;
  const bool discarded = std::memcmp(head, kDiscardedMagic, 4) == 0;
  const bool sound_head =
      (discarded || std::memcmp(head, kHeadMagic, 4) == 0) &&
      journal_mix(kSeedHead, head + 4, kUhChecksum - 4) == get_be64(head + kUhChecksum);
  // An unsound head cannot tell its number, so the expected one stands in for the trailer search
  // below. With 12 expected, a sound head numbered 9 is a leftover; one numbered 14 is accepted
  // only when `exact` is false.
  uint64_t unit = sound_head ? get_be64(head + kUhUnit) : expected;
  // An earlier record's leftover.
  if (sound_head && (exact ? unit != expected : unit < expected)) return 0;
  out->unit = unit;
  if (sound_head) out->flags = head[kUhFlags];
  uint64_t chain = sound_head ? get_be64(head + kUhChecksum) : 0;
  int64_t at = offset + kUnitHeadSize;
  int64_t entries = 0;
  bool broken = !sound_head;
  if (sound_head) out->end = at;
  while (!broken) {
    uint8_t tag[4];
    if (limit - at < 4 || read_exactly(file, at, tag, 4) != 0) {
      broken = true;
      break;
    }
    if (std::memcmp(tag, kTrailerMagic, 4) == 0) {
      UnitRecord t;
      uint64_t its_chain = 0;
      int64_t its_entries = 0;
      // The trailer must agree with the chain and the count of the entries just read. If it is
      // sound by itself but disagrees, the walk ends as broken, and the check after the loop can
      // still find it and call the unit damaged.
      if (read_trailer(file, at, limit, offset, unit, true, &t, &its_chain, &its_entries) &&
          its_chain == chain && its_entries == entries) {
        t.head = offset;
        t.trailer = at;
        // `t` is about to replace `out`, so what the walk learned has to be carried over first.
        t.grows = out->grows;
        t.state = discarded ? UnitState::kDiscarded : UnitState::kWhole;
        *out = std::move(t);
        return 0;
      }
      broken = true;
      break;
    }
    uint8_t eh[kEntryHeadSize];
    UnitEntry entry;
    if (!read_entry_head(file, at, limit, eh, &entry)) {
      broken = true;
      break;
    }
    uint64_t sum = 0;
    e = entry_checksum(file, unit, eh, entry.at, entry.length, &sum);
    if (e != 0 && e != EIO) return e;
    if (e != 0 || sum != get_be64(eh + kEhChecksum)) {
      broken = true;
      break;
    }
    if (entry.kind == EntryKind::kFile) {
      // Files are numbered from 0 in the order they are named, and must be named before use. After
      // two kFile entries, the next one must carry 2, and a change to file 2 before it breaks the
      // record.
      if (entry.file != static_cast<int>(out->files.size())) {
        broken = true;
        break;
      }
      JournalFileEntry f;
      std::vector<uint8_t> path;
      e = read_entry_bytes(file, entry, &path);
      if (e != 0) return e;
      f.path.assign(path.begin(), path.end());
      f.size_before = entry.extra;
      out->files.push_back(f);
    } else if (entry.file >= static_cast<int>(out->files.size())) {
      broken = true;
      break;
    }
    if (entry.kind == EntryKind::kFill) out->grows = true;
    // Entries are visited as they are read, before the trailer has been seen. A visitor must not
    // take the unit for whole; only the state after the return says so.
    if (visit) {
      e = visit(*out, entry);
      if (e != 0) return e;
    }
    chain = mix_u64(chain, sum);
    ++entries;
    at += entry_bytes(entry.length);
    // The end of the last sound entry, from where the trailer search starts if the next one is
    // broken.
    out->end = at;
  }
  // No sound trailer where the entries end: if one names this unit further
  // on, the unit was written whole and has been damaged since.
  const bool unit_like = sound_head || std::memcmp(head, kHeadMagic, 4) == 0 ||
                         std::memcmp(head, kDiscardedMagic, 4) == 0;
  UnitRecord found;
  bool trailer = false;
  // The caller chooses how to look: through the rest of the journal, not at all, or at one known
  // place. Without a look, a damaged unit cannot be told from one that was torn while being
  // written.
  if (trailer_at == kTrailerAnywhere) {
    trailer = find_trailer(file, out->end, limit, offset, unit, sound_head || exact, &found);
  } else if (trailer_at != kNoTrailer) {
    uint64_t its_chain = 0;
    int64_t its_entries = 0;
    trailer = read_trailer(file, trailer_at, limit, offset, unit, sound_head || exact, &found,
                           &its_chain, &its_entries);
    found.trailer = trailer_at;
  }
  if (trailer) {
    // A sound trailer behind a break means damage, unless the head says discarded, which takes
    // precedence. The file list is then the trailer's, complete even if the walk stopped before
    // some kFile entries.
    out->state = discarded ? UnitState::kDiscarded : UnitState::kDamaged;
    out->trailer = found.trailer;
    out->end = found.end;
    out->sequence = found.sequence;
    out->flags = found.flags;
    out->unit = found.unit;
    out->files = std::move(found.files);
    out->files_known = true;
    return 0;
  }
  if (discarded) {
    out->state = UnitState::kDiscarded;
  } else if (unit_like || out->end > offset) {
    // With no trailer found, a head that at least has a known magic counts as an unfinished unit;
    // other bytes leave the state untouched.
    out->state = UnitState::kOpen;
  }
  return 0;
}

// Does not compare the checksum; the entry should come from read_unit or next_sound_entry, which
// do.
int read_entry_bytes(int file, const UnitEntry& entry, std::vector<uint8_t>* bytes) {
  bytes->resize(static_cast<size_t>(entry.length));
  return entry.length == 0 ? 0 : read_exactly(file, entry.at, bytes->data(), entry.length);
}

// Applying an entry again gives the same bytes: places are absolute, and a cut only ever shortens.
// That is what lets a unit be replayed when part of it is already in the file.
int apply_entry(int journal, const UnitEntry& entry, int raw) {
  std::vector<uint8_t> bytes;
  int count = 0;
  switch (entry.kind) {
    case EntryKind::kBytes: {
      int e = read_entry_bytes(journal, entry, &bytes);
      if (e == 0) e = raw_write(raw, entry.offset, bytes.data(), entry.length, &count);
      return e == 0 && count != entry.length ? EIO : e;
    }
    case EntryKind::kFill: {
      int e = read_entry_bytes(journal, entry, &bytes);
      // An empty image could fill nothing and would divide by zero below.
      if (e != 0 || entry.length <= 0) return e == 0 ? EINVAL : e;
      constexpr int kChunkBytes = 64 * 1024;
      const int length = entry.length;
      // A 300-byte image gives 218 copies to a write. The buffer holds one copy more, so that a
      // write may begin in the middle of a record and still find all its bytes.
      const int per_chunk = std::max(1, kChunkBytes / length);
      std::vector<uint8_t> chunk(static_cast<size_t>(per_chunk + 1) * length);
      for (int i = 0; i <= per_chunk; ++i) {
        std::memcpy(chunk.data() + static_cast<size_t>(i) * length, bytes.data(), length);
      }
      for (int64_t at = entry.offset; at < entry.extra;) {
        // Records lie at multiples of their length from the start of the file. With length 100 and
        // a fill from 250 to 500, the first write starts at byte 50 of the image, so the pattern
        // stays in step.
        const int in_record = static_cast<int>(at % length);
        const int size = static_cast<int>(
            std::min<int64_t>(entry.extra - at, static_cast<int64_t>(per_chunk) * length));
        e = raw_write(raw, at, chunk.data() + in_record, size, &count);
        if (e == 0 && count != size) e = EIO;
        if (e != 0) return e;
        at += size;
      }
      return 0;
    }
    case EntryKind::kCut: {
      int64_t size = 0;
      int e = raw_size(raw, &size);
      if (e == 0 && size > entry.offset) e = raw_truncate(raw, entry.offset);
      return e;
    }
    case EntryKind::kFile:
      return 0;
  }
  return EINVAL;
}

// Returns the place of the first entry at or after `offset` whose checksum holds for `unit`, or -1
// at the end or on a failed read. To go on, pass a place beyond the one returned, or the same
// entry comes back.
int64_t next_sound_entry(int file, uint64_t unit, int64_t offset, int64_t limit, UnitEntry* entry) {
  std::vector<uint8_t> chunk(kScanChunk);
  for (int64_t base = align8(offset); base < limit; base += kScanChunk) {
    const int n = static_cast<int>(std::min<int64_t>(kScanChunk, limit - base));
    int count = 0;
    if (raw_read(file, base, chunk.data(), n, &count) != 0 || count < 2) return -1;
    for (int i = 0; i + 2 <= count; i += 8) {
      if (std::memcmp(chunk.data() + i, kEntryMagic, 2) != 0) continue;
      uint8_t eh[kEntryHeadSize];
      // Record data may happen to contain the tag, so a match that fails the tests only moves the
      // search on.
      if (!read_entry_head(file, base + i, limit, eh, entry)) continue;
      uint64_t sum = 0;
      if (entry_checksum(file, unit, eh, entry->at, entry->length, &sum) == 0 &&
          sum == get_be64(eh + kEhChecksum)) {
        return base + i;
      }
    }
  }
  return -1;
}

// Writes the same row as the trailer's table, without count or checksum; the caller must keep the
// number of rows, which decode_file_table needs.
void append_file_entry(const JournalFileEntry& file, std::vector<uint8_t>& table) {
  const size_t at = table.size();
  table.resize(at + 2 + file.path.size() + 8);
  put_be16(table.data() + at, static_cast<uint16_t>(file.path.size()));
  std::memcpy(table.data() + at + 2, file.path.data(), file.path.size());
  put_be64(table.data() + at + 2 + file.path.size(), static_cast<uint64_t>(file.size_before));
}

bool decode_file_table(const uint8_t* bytes, int length, int files,
                       std::vector<JournalFileEntry>* out) {
  return decode_table(bytes, length, files, out);
}

// The head is 14 bytes: file number, offset at 2 and length at 10. Unlike a journal entry it has
// neither checksum nor padding, so the next one follows directly and may start at an odd place.
// `bytes` must not point into `stream`, which may move as it grows.
void append_page_entry(int file, int64_t offset, const uint8_t* bytes, int length,
                       std::vector<uint8_t>& stream) {
  const size_t at = stream.size();
  stream.resize(at + kJournalEntryHead + static_cast<size_t>(length));
  uint8_t* p = stream.data() + at;
  put_be16(p, static_cast<uint16_t>(file));
  put_be64(p + 2, static_cast<uint64_t>(offset));
  put_be32(p + 10, static_cast<uint32_t>(length));
  std::memcpy(p + kJournalEntryHead, bytes, static_cast<size_t>(length));
}

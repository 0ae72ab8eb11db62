#include "screen/key_code.h"

#include <cstring>

#include "screen/console.h"

KeyTableEntry key_table[kKeyTableSize];

namespace {

// The codes of the station record's key sequences, in the record's order.
constexpr int kRecordKeyCodes[kStationKeyCount] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_F1, KEY_F2,     KEY_F3,        KEY_F4,
    KEY_F5, KEY_F6,   KEY_F7,   KEY_F8,    KEY_F9, KEY_DELETE, KEY_BACKSPACE, KEY_ESCAPE};

void end_replay() {
  std::memset(video_state.replay, 0, sizeof video_state.replay);
  video_state.replay_position = 0;
}

}  // namespace

void load_key_table() {
  for (int i = 0; i < kStationKeyCount; ++i) {
    KeyTableEntry& e = key_table[i];
    e.code = kRecordKeyCodes[i];
    std::memset(e.sequence, 0, sizeof e.sequence);
    std::string seq = station_key(station_record, i);
    std::memcpy(e.sequence, seq.data(), seq.size());
    e.length = static_cast<int>(seq.size());
  }
  key_table[kStationKeyCount] = KeyTableEntry{};
}

void clear_key_replay() { end_replay(); }

KeyCode translate_key(int /*raw: callers pass 0; the key is read here*/) {
  VideoState& v = video_state;
  if (v.replay_position != 0) {
    int c = v.replay[v.replay_position];
    if (c == 0 || v.replay_position >= kReplaySize - 1) {
      end_replay();
      return 0;
    }
    ++v.replay_position;
    return c;
  }
  int first = read_key(0);
  const KeyTableEntry* hit = nullptr;
  for (const KeyTableEntry* e = key_table; e->code != 0; ++e) {
    if (e->length > 0 && e->sequence[0] == (first & 0x7f)) {
      hit = e;
      break;
    }
  }
  if (!hit) return first;
  if (hit->length == 1) return hit->code;

  end_replay();
  v.replay[0] = static_cast<uint8_t>(first);
  // Bytes after the first are compared as the sequences' NUL-terminated rest.
  for (int pos = 1; pos < kReplaySize - 1; ++pos) {
    int c = read_key(0);
    v.replay[pos] = static_cast<uint8_t>(c);
    bool continues = false;
    for (const KeyTableEntry* e = key_table; e->code != 0; ++e)
      if (e->length > pos && e->sequence[pos] == c) continues = true;
    if (!continues) {
      v.replay_position = 1;
      return first;
    }
    for (const KeyTableEntry* e = key_table; e->code != 0; ++e) {
      if (e->length == pos + 1 &&
          std::memcmp(e->sequence + 1, v.replay + 1, static_cast<size_t>(pos)) == 0) {
        end_replay();
        return e->code;
      }
    }
  }
  v.replay_position = 1;
  return first;
}

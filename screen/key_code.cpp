#include "screen/key_code.h"

#include <cstring>

#include "screen/console.h"

KeyTableEntry key_table[kKeyTableSize];

namespace {

// The codes of the station record's key sequences, in the record's order.
constexpr int kRecordKeyCodes[kStationKeyCount] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_F1, KEY_F2,     KEY_F3,        KEY_F4,
    KEY_F5, KEY_F6,   KEY_F7,   KEY_F8,    KEY_F9, KEY_DELETE, KEY_BACKSPACE, KEY_ESCAPE};

constexpr int kPcExtendedPrefix = 0;
constexpr int kScanHome = 0x47;
constexpr int kScanEnd = 0x4F;
constexpr int kEscapeByte = 27;
constexpr int kControlSequenceIntroducer = '[';
constexpr int kSingleShiftThree = 'O';
constexpr int kFirstFinalByte = 0x40;
constexpr int kLastFinalByte = 0x7e;
constexpr int kFirstParameterByte = 0x20;

void end_replay() {
  std::memset(video_state.replay, 0, sizeof video_state.replay);
  video_state.replay_position = 0;
}

bool is_final_byte(int c) { return c >= kFirstFinalByte && c <= kLastFinalByte; }

int pc_extended_key(int scan) {
  if (scan == kScanHome) return KEY_HOME;
  if (scan == kScanEnd) return KEY_END;
  return KEY_OTHER;
}

// Home and End as xterm and the VT terminals send them: ESC [ H, ESC [ F,
// ESC O H, ESC O F, ESC [ 1 ~, ESC [ 4 ~, ESC [ 7 ~, ESC [ 8 ~.
int control_sequence_key(const uint8_t* bytes, int length) {
  int final_byte = bytes[length - 1];
  if (length == 3 && final_byte == 'H') return KEY_HOME;
  if (length == 3 && final_byte == 'F') return KEY_END;
  if (length == 4 && bytes[1] == kControlSequenceIntroducer && final_byte == '~') {
    if (bytes[2] == '1' || bytes[2] == '7') return KEY_HOME;
    if (bytes[2] == '4' || bytes[2] == '8') return KEY_END;
  }
  return KEY_OTHER;
}

// The collected bytes [0, length) left the table. When they begin a PC
// extended key or a terminal control sequence, the rest of it is read and
// its code returned; otherwise 0 (the bytes are replayed as typed).
int unlisted_key(int length) {
  uint8_t* bytes = video_state.replay;
  if (bytes[0] == kPcExtendedPrefix && length == 2) return pc_extended_key(bytes[1]);
  if (bytes[0] != kEscapeByte || length < 2) return 0;
  if (bytes[1] == kSingleShiftThree) {
    if (length == 2) bytes[length++] = static_cast<uint8_t>(read_key(0));
    return length == 3 ? control_sequence_key(bytes, length) : 0;
  }
  if (bytes[1] != kControlSequenceIntroducer) return 0;
  while (length == 2 || !is_final_byte(bytes[length - 1])) {
    int last = bytes[length - 1];
    if (length > 2 && (last < kFirstParameterByte || last > kLastFinalByte)) return 0;
    if (length >= kReplaySize - 1) return 0;
    bytes[length++] = static_cast<uint8_t>(read_key(0));
  }
  return control_sequence_key(bytes, length);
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
    // The bytes so far must begin some listed sequence: a byte that merely
    // stands at the same place in another (the '~' of ESC [ 1 ~ and of
    // ESC [ 3 ~) would wait for more keys that never come.
    bool continues = false;
    for (const KeyTableEntry* e = key_table; e->code != 0; ++e) {
      if (e->length > pos && e->sequence[0] == (first & 0x7f) &&
          std::memcmp(e->sequence + 1, v.replay + 1, static_cast<size_t>(pos)) == 0) {
        continues = true;
      }
    }
    if (!continues) {
      if (int code = unlisted_key(pos + 1); code != 0) {
        end_replay();
        return code;
      }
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

/*
 * Reads and writes the fields of a station record by byte offset and builds two complete records,
 * a PC and a terminal. The text and key setters clear the whole field before copying, so no tail
 * of a longer old value survives. Keys have their own pair of functions because a key may begin
 * with a 0 byte, at which the text functions would stop. Offsets and key numbers are not checked,
 * so callers must pass the header's constants.
 */
#include "services/station_record.h"

#include <cstring>

StationRecord station_record;

namespace {

// PC attribute bytes of the demo colour station: normal, then bits 0..5.
constexpr uint8_t kPcAttributes[7] = {0x07, 0x0F, 0x4F, 0x1F, 0x70, 0x30, 0x2F};
constexpr uint8_t kPcScanF1 = 0x3B;
constexpr uint8_t kPcScanUp = 0x48;
constexpr uint8_t kPcScanDown = 0x50;
constexpr uint8_t kPcScanLeft = 0x4B;
constexpr uint8_t kPcScanRight = 0x4D;
constexpr uint8_t kPcScanDelete = 0x53;

void put_pc_key(StationRecord& rec, int key, uint8_t scan) {
  // The explicit length of 2 keeps the leading 0; a view made from a plain C string would end
  // there and be empty.
  const char seq[2] = {0, static_cast<char>(scan)};
  set_station_key(rec, key, std::string_view(seq, 2));
}

void set_lines(StationRecord& rec, int vertical, int horizontal, int top_left, int top_right,
               int bottom_right, int bottom_left) {
  set_station_byte(rec, kStationVertical, vertical);
  set_station_byte(rec, kStationHorizontal, horizontal);
  set_station_byte(rec, kStationTopLeft, top_left);
  set_station_byte(rec, kStationTopRight, top_right);
  set_station_byte(rec, kStationBottomRight, bottom_right);
  set_station_byte(rec, kStationBottomLeft, bottom_left);
}

}  // namespace

// The width bounds the scan, so a field without a NUL yields width bytes and the next field is
// never read.
std::string station_text(const StationRecord& rec, int offset, int width) {
  const uint8_t* p = rec.bytes + offset;
  int n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

void set_station_text(StationRecord& rec, int offset, int width, std::string_view text) {
  std::memset(rec.bytes + offset, 0, static_cast<size_t>(width));
  // The last byte stays 0 as terminator: the 10-byte description holds 9 characters, just enough
  // for "UNDEFINED". A width of 0 would turn width - 1 into a huge size, so it must be at least 1.
  size_t n =
      text.size() < static_cast<size_t>(width - 1) ? text.size() : static_cast<size_t>(width - 1);
  std::memcpy(rec.bytes + offset, text.data(), n);
}

std::string station_sequence(const StationRecord& rec, int offset) {
  return station_text(rec, offset, kStationSequenceWidth);
}

void set_station_sequence(StationRecord& rec, int offset, std::string_view seq) {
  set_station_text(rec, offset, kStationSequenceWidth, seq);
}

int attribute_entry_offset(int bit) {
  // Bit 2 gives 75 + 2 * 25 = 125. Bit 6 would give 225, the auxiliary-port-on field, so 5 is the
  // highest valid bit.
  return bit < 0 ? kStationAttrNormal : kStationAttrBits + bit * kStationSequenceWidth;
}

std::string station_key(const StationRecord& rec, int key) {
  const uint8_t* p = rec.bytes + kStationKeys + key * kStationSequenceWidth;
  // One 0 byte alone does not mean an unlisted key: 0 and 48h is the PC's up key, and 1Bh and 0 is
  // a lone escape.
  if (p[0] == 0 && p[1] == 0) return std::string();
  std::string sequence(1, static_cast<char>(p[0]));
  sequence +=
      station_text(rec, kStationKeys + key * kStationSequenceWidth + 1, kStationSequenceWidth - 1);
  return sequence;
}

void set_station_key(StationRecord& rec, int key, std::string_view seq) {
  int offset = kStationKeys + key * kStationSequenceWidth;
  std::memset(rec.bytes + offset, 0, kStationSequenceWidth);
  // At most 24 bytes are copied, so the field's last byte stays 0 and ends the rest that
  // station_key reads. F1, key 4, lies at 300 + 4 * 25 = 400.
  size_t n = seq.size() < kStationSequenceWidth - 1u ? seq.size() : kStationSequenceWidth - 1u;
  std::memcpy(rec.bytes + offset, seq.data(), n);
}

int station_byte(const StationRecord& rec, int offset) { return rec.bytes[offset]; }

void set_station_byte(StationRecord& rec, int offset, int value) {
  // Only the low 8 bits are kept, so values must lie in 0..255 to be read back unchanged.
  rec.bytes[offset] = static_cast<uint8_t>(value);
}

StationRecord make_pc_station() {
  // Zeroed first, so fields not set below, such as the clear-screen and cursor sequences, read as
  // empty.
  StationRecord rec{};
  set_station_text(rec, kStationDescription, kStationDescriptionWidth, "PC COLOUR");
  // Starting at -1 puts the normal entry in the same loop: bit -1 takes kPcAttributes[0] to offset
  // 50, and bit 5 takes kPcAttributes[6] to offset 200.
  for (int bit = -1; bit < 6; ++bit) {
    const char attr[1] = {static_cast<char>(kPcAttributes[bit + 1])};
    set_station_sequence(rec, attribute_entry_offset(bit), std::string_view(attr, 1));
  }
  put_pc_key(rec, kStationKeyUp, kPcScanUp);
  put_pc_key(rec, kStationKeyDown, kPcScanDown);
  put_pc_key(rec, kStationKeyLeft, kPcScanLeft);
  put_pc_key(rec, kStationKeyRight, kPcScanRight);
  // The scan codes of F1 to F9 are consecutive, so F9 is 3Bh + 8 = 43h.
  for (int i = 0; i < 9; ++i)
    put_pc_key(rec, kStationKeyF1 + i, static_cast<uint8_t>(kPcScanF1 + i));
  put_pc_key(rec, kStationKeyDelete, kPcScanDelete);
  // Backspace and escape are ordinary characters, so they are stored without the leading 0 of the
  // extended keys.
  set_station_key(rec, kStationKeyBackspace, "\x08");
  set_station_key(rec, kStationKeyEscape, "\x1b");
  set_station_byte(rec, kStationFillChar, '_');
  set_lines(rec, 0xB3, 0xC4, 0xDA, 0xBF, 0xD9, 0xC0);
  set_station_byte(rec, kStationRowFirst, 'Y');
  set_station_byte(rec, kStationDisplayKind, kDisplayColourFirst);
  return rec;
}

StationRecord make_terminal_station() {
  StationRecord rec{};
  set_station_text(rec, kStationDescription, kStationDescriptionWidth, "XTERM");
  set_station_sequence(rec, kStationClearScreen, "\x1b[H\x1b[2J");
  set_station_sequence(rec, kStationReportClear, "\x1b[H\x1b[2J");
  // Media copy: what follows goes to the terminal's printer port.
  set_station_sequence(rec, kStationAuxOn, "\x1b[5i");
  set_station_sequence(rec, kStationAuxOff, "\x1b[4i");
  set_station_sequence(rec, attribute_entry_offset(-1), "\x1b[0m");
  const char* const bits[6] = {"\x1b[1m", "\x1b[7m", "\x1b[4m", "\x1b[7m", "\x1b[5m", "\x1b[1m"};
  for (int bit = 0; bit < 6; ++bit)
    set_station_sequence(rec, attribute_entry_offset(bit), bits[bit]);
  set_station_key(rec, kStationKeyUp, "\x1b[A");
  set_station_key(rec, kStationKeyDown, "\x1b[B");
  set_station_key(rec, kStationKeyLeft, "\x1b[D");
  set_station_key(rec, kStationKeyRight, "\x1b[C");
  // The sequences are listed, not computed, because their numbers are not consecutive: F5 is 15
  // and F6 is 17.
  const char* const fkeys[9] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",  "\x1b[15~",
                                "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~"};
  for (int i = 0; i < 9; ++i) set_station_key(rec, kStationKeyF1 + i, fkeys[i]);
  set_station_key(rec, kStationKeyDelete, "\x1b[3~");
  set_station_key(rec, kStationKeyBackspace, "\x7f");
  // Doubled because a single escape byte also begins the arrow, function and delete sequences and
  // could not be told from their start.
  set_station_key(rec, kStationKeyEscape, "\x1b\x1b");
  set_station_byte(rec, kStationFillChar, '_');
  set_lines(rec, '|', '-', '+', '+', '+', '+');
  set_station_sequence(rec, kStationCursorLeadIn, "\x1b[");
  set_station_sequence(rec, kStationCursorSeparator, ";");
  set_station_sequence(rec, kStationCursorTrailer, "H");
  // ANSI cursor positions count from 1, so the zero-based top-left corner 0, 0 has to be sent as
  // 1, 1.
  set_station_byte(rec, kStationRowOffset, 1);
  set_station_byte(rec, kStationColumnOffset, 1);
  set_station_byte(rec, kStationRowFirst, 'Y');
  set_station_byte(rec, kStationCoordEncoding, 2);
  set_station_byte(rec, kStationDisplayKind, kDisplayTerminal);
  return rec;
}

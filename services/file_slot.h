#pragma once
// The description of every open data file, one slot per file handle, and
// the field tables and record buffers the catalogue lays out for them.
//
// Field tables and record buffers live in the private arena. The arena
// records keep their byte sizes, so the addresses they hold are 32-bit
// arena references (0 = none); field_data, field_prev and slot_fields turn
// them into pointers. Both records are packed so that they may sit at any
// arena address without a misaligned access.
#include <cstdint>
#include <string>

constexpr int kMaxHandles = 20;
constexpr int kIndexPairs = 7;

constexpr char kRecordFileKind = 'M';
// A record file that only takes new records at its end (records/log_file.h).
constexpr char kLogFileKind = 'L';
// Access kind of a file that is only read: no previous values, no key marks.
constexpr int kReadOnlyAccess = 1;

// key_flag of a FieldDesc.
constexpr char kKeyNone = 'X';
constexpr char kKeyPrimary = 'P';
constexpr char kKeyUnchanged = 'N';
constexpr char kKeyChanged = 'Y';

// Key class letters of the catalogue (field definitions and index pairs).
constexpr char kClassPrimary = 'P';
constexpr char kClassSecondary = 'S';

// Index file numbers of an index pair.
constexpr int kNoIndex = 0;
constexpr int kIndexListEnd = 255;

// One field of a file's record layout; a table of them ends with an entry
// whose field_no is -1 (group, data_type and length 255).
struct [[gnu::packed]] FieldDesc {
  int16_t field_no;
  uint8_t group;
  uint8_t data_type;
  uint32_t data;  // arena reference of the field in the record buffer; 0 for non-record files
  uint32_t prev;  // arena reference of the previous value (key fields), 0 = none
  uint8_t length;
  char key_flag;  // kKeyNone, kKeyPrimary, kKeyUnchanged or kKeyChanged
};
static_assert(sizeof(FieldDesc) == 14);

constexpr int16_t kFieldTableEnd = -1;

// Offset  Size  Meaning
//   0      2    record_length: bytes per record
//   2      1    file_no
//   3      1    access: the caller's access kind (kReadOnlyAccess = no key tracking)
//   4      4    fields: arena reference of the FieldDesc table, 0 = none
//   8      5    file_prefix, NUL-terminated
//  13      3    file_company, NUL-terminated
//  16      1    kind: kRecordFileKind for record files, kLogFileKind for logs
//  17     14    indexes: seven pairs (index file number, key class letter)
//  31      1    damage: 0 not looked at yet, kNoDamageMark, else the message
//               of the file's damage mark (records/damage_mark.h)
struct [[gnu::packed]] FileSlot {
  uint16_t record_length;
  uint8_t file_no;
  uint8_t access;
  uint32_t fields;
  char file_prefix[5];
  char file_company[3];
  char kind;
  uint8_t indexes[2 * kIndexPairs];
  uint8_t damage;
};
constexpr uint8_t kNoDamageMark = 1;
static_assert(sizeof(FileSlot) == 32);

// A program's request to open data file |request_no|; a list of them ends
// with a request whose request_no is 0.
struct FileRequest {
  int request_no;      // negative: optional file, failures are returned
  int request_access;  // copied into the slot; kReadOnlyAccess: only read
  int open_mode;       // mode of file_op open: 0 shared, else exclusive; bit 1 seeks to the end
  int* handle_out;     // receives the handle; -1 while the file is not open
};

// The slot of handle h is file_slots[h].
extern FileSlot file_slots[kMaxHandles];

// Empties every slot (fields none, numbers 0); called when a program is
// left, after the arena is reset.
void clear_file_slots();

// The slot of |handle|, or null when the handle has none (outside 0..19).
FileSlot* slot_of(int handle);

// Record files and logs have records and a record buffer; index files have
// nodes.
inline bool has_records(char kind) { return kind == kRecordFileKind || kind == kLogFileKind; }

// The field table of |handle|'s slot, or null when the slot has none.
FieldDesc* slot_fields(int handle);

// Where the field's value, and its previous value, lie; null when none.
uint8_t* field_data(const FieldDesc& field);
uint8_t* field_prev(const FieldDesc& field);

// Index pair k (0..6) of a slot.
inline int index_file_no(const FileSlot& slot, int k) { return slot.indexes[2 * k]; }
inline char index_key_class(const FileSlot& slot, int k) {
  return static_cast<char>(slot.indexes[2 * k + 1]);
}

// The file's name in messages: "%s%s%02d.DAT" of prefix, company, number.
std::string slot_file_name(int handle);

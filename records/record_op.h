#pragma once
// Getting, putting, adding and deleting records of record files: the one
// way programs move records between a data file and the record buffer of
// its slot, keeping the header counts and the key indexes in step.
#include <cstdint>

#include "services/status.h"

// record_op letters.
constexpr char kOpGet = 'G';         // read; wait while another station holds the lock
constexpr char kOpGetNoWait = 'g';   // read; 6 at once when locked elsewhere
constexpr char kOpPut = 'P';         // write; re-index the keys whose fields changed
constexpr char kOpPutReindex = 'p';  // write; insert every key anew
constexpr char kOpAdd = 'A';         // allocate a free record, write, insert all keys
constexpr char kOpDelete = 'D';      // remove the keys, mark the record free

// Error numbers of record_op besides the file_op errors (services/status.h):
// kErrIndexNotOpen, kErrFileFull, kErrBadRecordNumber, kErrFieldMissing,
// kErrGroupEmpty.

// Every record_op error is reported at this place with the file's name.
constexpr int kPlaceRecordOp = 58;

// A change refused before anything is written: an index of the file is
// damaged (its mark, a fault met by a walk, or a file shorter than its
// header says), or the file's own header cannot be right. Both messages
// name the file and tell the user to rebuild it with vndata
// (kMsgIndexDamaged, kMsgDataFileDamaged). A write of a change that
// transferred less than the record is kMsgWriteCutShort.

// The group of the records the indexes cover, and the group of the control
// record (record 0).
constexpr int kIndexedGroup = 2;
constexpr int kControlGroup = 1;

// Runs operation |letter| on record |record_no| of |handle|'s file through
// the view of |group|. For kOpAdd the record number is an output. Record
// numbers of 0 or below are refused with 34 except for group 1 and adds.
// Returns 0 or an error number; errors other than 6 from kOpGetNoWait are
// reported (unless a message is pending). A change (P, p, A, D) with its
// index updates is one step of the unit in hand, or a unit of its own
// (records/journal.h): when any part of it fails, none of it is kept.
Status record_op(int group, int32_t& record_no, int handle, char letter);

// Whether the file of |handle| is long enough to hold record |record_no|.
bool file_holds_record(int32_t record_no, int handle);

// 0 when record |record_no| is free, 14 when it is in use, or a read error.
// A record place beyond the end of the file counts as in use.
Status record_is_free(int32_t record_no, int handle);

// Fills the record buffer of |handle| (record_length bytes from the start of
// the record image) with 255, the image of a free record.
void fill_record_buffer(int handle);

#pragma once
// Doubly linked chains of records within one data file: an owner record
// names the first and last record, each chained record its next and
// previous (fields 6 and 7 of history records and transaction headers).
// Both operations leave the new first and last numbers for the caller to
// store in the owner. Each is all or nothing (records/journal.h): when one
// of its record operations fails, the chain and the first and last numbers
// are as they were.
#include <cstdint>

// Adds the record in |handle|'s record buffer (group 2) to the file
// (record_op 'A'; its failure is returned, the chain unchanged) and links it
// after record |after|, or before the first record when |after| is 0; into
// an empty chain it becomes first and last. The neighbours are read,
// changed and put back one at a time. On return |new_record| is its record
// number and the record buffer holds it again, links included.
// Returns 0 or the record_op error, already reported.
int chain_insert_after(int32_t& first, int32_t& last, int32_t after, int32_t& new_record,
                       int handle, int next_field, int previous_field);

// Reads record |record|'s next and previous numbers, deletes it (record_op
// 'D') and joins its neighbours: the previous record's next (or |first|)
// becomes the record's next, the next record's previous (or |last|) the
// record's previous. Returns 0 or the record_op error, already reported.
int chain_unlink_delete(int32_t& first, int32_t& last, int32_t record, int handle, int next_field,
                        int previous_field);

#pragma once
// Field lookup by number in constant time. A slot's field table is a list
// searched from its start for the first field of a group and number (0 for
// either: any); this keeps, per handle, where that first field lies for
// every group and number of the table, built at the first lookup after the
// table was laid out. It is a cache of the table, kept in the process's own
// memory beside the arena, and gives the same answers as the search.
#include "services/file_slot.h"

// The first field of `group` numbered `field_no` (0 for either: any) in
// the field table of `handle`'s slot; null when the table has none.
FieldDesc* indexed_field(int group, int field_no, int handle);

// The field table of `handle` has been laid out anew or dropped; with no
// handle, every slot's. Whoever lays a table out where another lay (at the
// same arena reference) says so here; a table at another reference is
// noticed without it.
void forget_field_index(int handle);
void forget_field_indexes();

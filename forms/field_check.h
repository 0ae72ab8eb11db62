#pragma once
// The check entries of input fields.
#include "screen/format_entry.h"

// Checks `text` against the current field's check entry (kind 4 at its row
// and column in `section`) when its check flag is 'Y'. Returns 0 when the
// value passes (or there is nothing to check), -1 otherwise. A key check
// ('1', 'V') that passes replaces `text` by the key found, cut to the
// field's width.
// REQUIRES: text holds at least 81 bytes.
int check_field_value(int section, char* text);

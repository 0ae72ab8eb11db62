#pragma once
// Field input: walks a screen-format section's input fields, edits each with
// the line editor, checks and stores the answers.
#include "screen/format_entry.h"
#include "services/status.h"

constexpr int kPlaceFieldInput = 76;
constexpr int kStartAtLastField = -2;

// The field entry being edited or moved over.
extern FormatEntry* current_field;

// Input mode 'I', 'M' or 'V'.
bool is_input_field(const FormatEntry* entry);

// Edits the input fields of `section` (negative: the editor cuts the text at
// the cursor on RTN) for line-group occurrence `occurrence`. *position on
// entry: 0 the first input field, n > 0 n fields further, -2 the last input
// field. Returns 0 when the user passed the last input field, kBackedOut when the
// user backed up before the first (*position is then -2), or an error
// already reported with place 76.
Status input_section(int section, int occurrence, int* position);

// Validates `text` for the current field's type and bounds, checks it when
// the field asks for that, converts and stores it. Returns 0, -1 (not
// acceptable) or the error of the store.
// REQUIRES: text holds at least 81 bytes (dates and aligned texts are
// rewritten in place).
int store_field_text(int section, char* text);

// Moves current_field. Returns 0 (stopped on an input field), -1 (end of the
// section), -2 (the value of the field being left fails its check).
int advance_field(int section, int* count);

// Puts current_field on the section's last input field.
void go_to_last_field(int section);

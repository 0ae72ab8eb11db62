#pragma once
// The one place where the message dialogs read a translated key: through
// the line editor with a field length of 0, as every dialog of the system
// reads one.

// Reads one key with the cursor at (row, column) of the current window and
// returns it translated to a KeyCode. `flags` are the attribute flags of
// the (empty) entry.
int read_message_key(int row, int column, int flags);

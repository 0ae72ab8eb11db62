#pragma once
// The one place where the message dialogs read a translated key, so that it
// can go through the line editor later without touching its callers.

// Reads one key with the cursor at (row, column) of the current window and
// returns it translated to a KeyCode. `flags` are the attribute flags of
// the (empty) entry.
int read_message_key(int row, int column, int flags);

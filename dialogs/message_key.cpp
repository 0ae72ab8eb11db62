/*
 * Borrows the line editor for one key; its buffer holds only the NUL.
 */
#include "dialogs/message_key.h"

#include "dialogs/line_editor.h"

int read_message_key(int row, int column, int flags) {
  char unused[1] = "";
  return edit_line(row, column, flags, 0, unused);
}

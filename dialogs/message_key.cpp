#include "dialogs/message_key.h"

#include "screen/console.h"

int read_message_key(int row, int column, int flags) {
  use_attributes(flags);
  move_cursor(row, column);
  return translate_key(0);
}

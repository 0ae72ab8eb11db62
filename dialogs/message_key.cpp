#include "dialogs/message_key.h"

#include "screen/console.h"

int read_message_key(int row, int column, int flags) {
  use_attributes(flags);
  move_cursor(row, column);
  if (video_state.replay_position != 0) return translate_key(0);
  return translate_key(read_key(0));
}

/*
 * Moves this process from one installation to the next by resetting what it holds process-wide:
 * the environment, the system check flag, the pending message and the file slots.
 */
#include "tests/support/test_installation.h"

#include <cstdlib>

#include "dialogs/message.h"
#include "records/journal.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "shell/system_check.h"

void use_installation(const std::filesystem::path& root) {
  setenv("AUSER", (root.string() + "/user/").c_str(), 1);
  setenv("AFILES", (root.string() + "/files/").c_str(), 1);
  setenv("APROGS", (root.string() + "/progs/").c_str(), 1);
  system_checked = true;
  // The journals of the installation used before are not this one's.
  forget_journal_files();
}

std::string take_shown(ScriptedConsole& console) {
  std::string out = console.take_output();
  message_pending = false;
  return out;
}

void close_open_files() {
  for (int h = 0; h < kMaxHandles; ++h) {
    // Either value being set marks a slot as in use, so this scan has to come before the table is
    // cleared.
    if (file_slots[h].fields != 0 || file_slots[h].record_length != 0) (void)file_close(h);
  }
  arena_reset();
  clear_file_slots();
}

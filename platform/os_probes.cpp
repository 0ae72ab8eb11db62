/*
 * Answers the system probes with 0 or false unless a test has scripted them. The script is copied
 * when set and ignored once cleared, while mode calls are counted either way.
 */
#include "platform/os_probes.h"

namespace {
constexpr int kVector7F = 0x7f;
constexpr int kVector67 = 0x67;
bool scripted = false;
OsProbeAnswers answers = {};
// Neither setting nor clearing a script resets this count.
int set_modes_calls = 0;
}  // namespace

int netware_probe_count() { return scripted ? answers.netware_answers : 0; }

int interrupt_vector_segment(int vector) {
  if (!scripted) return 0;
  if (vector == kVector7F) return answers.vector_7f_segment;
  if (vector == kVector67) return answers.vector_67_segment;
  return 0;
}

bool concurrent_dos_version(int* version) {
  if (!scripted || !answers.concurrent_dos) return false;
  *version = answers.concurrent_version;
  return true;
}

void netware_set_modes() { ++set_modes_calls; }

int netware_set_modes_count() { return set_modes_calls; }

void set_os_probe_answers(const OsProbeAnswers& a) {
  scripted = true;
  answers = a;
}

void clear_os_probe_answers() { scripted = false; }

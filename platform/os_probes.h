#pragma once
// The probes by which the multi-user systems are told apart, and their
// mode calls. On Linux none of them answers; tests may script answers.

struct OsProbeAnswers {
  int netware_answers;     // how many of the four NetWare shell probes answer
  int vector_7f_segment;   // segment of interrupt vector 7Fh
  int vector_67_segment;   // segment of interrupt vector 67h
  bool concurrent_dos;     // the Concurrent DOS version call answers
  int concurrent_version;  // its version byte
};

int netware_probe_count();
int interrupt_vector_segment(int vector);
// True when Concurrent DOS answers; `version` receives its version byte.
bool concurrent_dos_version(int* version);
// Shell error mode and lock mode for this program (NetWare DDh and C6h).
void netware_set_modes();

// For tests: how many times netware_set_modes was called.
int netware_set_modes_count();

// For tests: answer as `answers` says until clear_os_probe_answers.
void set_os_probe_answers(const OsProbeAnswers& answers);
void clear_os_probe_answers();

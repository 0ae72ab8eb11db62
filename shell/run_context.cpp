/*
 * Holds the program-wide run_context with its starting values and renders its release as two
 * digits.
 */
#include "shell/run_context.h"

#include "screen/format.h"

RunContext run_context = {"", "", "00", "", 0, kRelease, "02", {}};

void set_release_text() {
  format_text(run_context.release_text, "%02d", run_context.release % 100);
}

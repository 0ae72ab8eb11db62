#include "services/run_context.h"

#include "text/format.h"

RunContext run_context = {"", "", "00", "", 0, kRelease, "02", {}};

void set_release_text() {
  format_text(run_context.release_text, "%02d", run_context.release % 100);
}

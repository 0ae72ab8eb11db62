/*
 * Holds the program's identity, starting at company "00"; "02" must match kRelease.
 */
#include "services/run_context.h"

RunContext run_context = {"", "", "00", "", 0, kRelease, "02", {}};

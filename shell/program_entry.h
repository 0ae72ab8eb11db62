#pragma once
// The common preparation of every resident program.

// Station configuration, video check, clear screen, release text, report
// output state, message cache, station date, current company, authorization
// and company header. Returns the result of loading the company header (0,
// or a file_op error number). May chain away instead of returning.
// REQUIRES: the entry routine has set title, prefix, version and
// program_number in run_context.
int program_init();

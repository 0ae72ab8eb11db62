/*
 * Passes each failure report to the routine installed for it, or prints a plain line when there is
 * none. `installed` starts with null members, so reports work before install_failure_reporters is
 * called. A fatal report exits even if its routine returns, while the condition and
 * unexplained-error reports hand control back to the caller.
 */
#include "services/failure_report.h"

#include <cstdio>
#include <cstdlib>

#include "services/error_map.h"

namespace {

FailureReporters installed = {};

}  // namespace

void install_failure_reporters(const FailureReporters& reporters) {
  // Members are taken over one by one, so separate layers can each install their own part; a later
  // non-null routine replaces the earlier one.
  if (reporters.condition) installed.condition = reporters.condition;
  if (reporters.out_of_memory) installed.out_of_memory = reporters.out_of_memory;
  if (reporters.allocation_error) installed.allocation_error = reporters.allocation_error;
  if (reporters.unexplained_error) installed.unexplained_error = reporters.unexplained_error;
  if (reporters.installation_fault) installed.installation_fault = reporters.installation_fault;
}

int report_condition(int place, int number, const char* text) {
  if (installed.condition) return installed.condition(place, number, text);
  // Number 0 prints nothing and is still returned. A null text is printed as an empty one, because
  // "%s" needs a valid string.
  if (number != 0) std::fprintf(stderr, "%d/%d %s\n", place, number, text ? text : "");
  return number;
}

void out_of_memory(int place, int size) {
  if (installed.out_of_memory) installed.out_of_memory(place, size);
  std::fprintf(stderr, "%d/26 Out Of Memory. Size Needed - %d\n", place, size);
  std::exit(EXIT_FAILURE);
}

void report_allocation_error(int offset) {
  if (installed.allocation_error) installed.allocation_error(offset);
  std::fprintf(stderr, "Allocation Error. %04x\n", offset);
  std::exit(EXIT_FAILURE);
}

void report_unexplained_error(int op, int error_number) {
  if (installed.unexplained_error) {
    installed.unexplained_error(op, error_number);
    return;
  }
  std::fprintf(stderr, "Unknown Error:Function Code:%d: errno:%d: doserrno:%d:\n", op, error_number,
               extended_error);
}

void report_installation_fault(const char* path, const char* fault, const char* origin) {
  if (installed.installation_fault) installed.installation_fault(path, fault, origin);
  std::fprintf(stderr, "The file %s %s.\n%s.\n", path, fault, origin);
  std::exit(EXIT_FAILURE);
}

#include "services/failure_report.h"

#include "screen/console.h"
#include "services/error_map.h"

void report_unexplained_error(int op, int error_number) {
  print_text("\nUnknown Error:Function Code:%d: errno:%d:", op, error_number);
  print_text(" doserrno:%d:", extended_error);
  print_text("\nTouch RTN:");
  read_key(0);
}

/*
 * Builds the count phrases of a run's closing message and picks the message call that can carry
 * them.
 */
#include "payroll/run_counts.h"

#include "dialogs/message.h"

std::string counted(long n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

void show_with_counts(int place, int message, const std::string& counts) {
  if (counts.empty()) {
    show_message(place, message, "");
  } else {
    show_message_with_reason(place, message, counts.c_str());
  }
}

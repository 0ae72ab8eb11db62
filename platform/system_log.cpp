#include "platform/system_log.h"

#include <syslog.h>

void system_log_line(const char* line) {
  // Each line is sent on its own, without keeping the connection open: a
  // program writes a few a unit at the most.
  openlog("vnpayroll", LOG_PID | LOG_NDELAY, LOG_USER);
  syslog(LOG_INFO, "%s", line);
  closelog();
}

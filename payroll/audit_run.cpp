#include "payroll/audit_run.h"

#include <cstring>

#include "text/calendar.h"

void set_audit_defaults(AuditChoices& choices) {
  choices = AuditChoices{};
  std::memset(choices.first_number, ' ', kAuditEmployeeNumberWidth);
  std::memset(choices.last_number, 'z', kAuditEmployeeNumberWidth);
  std::memset(choices.first_name, ' ', kAuditEmployeeNameWidth);
  std::memset(choices.last_name, 'z', kAuditEmployeeNameWidth);
  choices.first_date = 0;
  // The calendar's last day (12.31.99 of the 2000s), so that the default
  // range holds today's transactions.
  choices.last_date = kLastDay;
}

/*
 * Turns a change values run into one readable text and appends it, with the run's counts, to the
 * change log. log_change_run stamps the entry, fills its text through change_run_text and returns
 * log_run's result. The run itself is only read.
 */
#include "payroll/change_run_log.h"

#include <cstdio>

#include "payroll/change_log.h"
#include "payroll/change_log_entry.h"
#include "text/calendar.h"

namespace {

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // Blank text must return here: substr from npos would throw std::out_of_range.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string number_text(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string range_text(const ChangeEntry& entry, const ChangeField& field) {
  switch (entry.type) {
    // These types are logged from their range texts, not from select_low and select_high.
    case 'T':
    case 'H':
      return trimmed(field.select_low_text) + " to " + trimmed(field.select_high_text);
    case 'J': {
      // date_to_text gives one static text: each date is copied before the
      // next is made.
      const std::string low = date_to_text(static_cast<int32_t>(field.select_low));
      const std::string high = date_to_text(static_cast<int32_t>(field.select_high));
      return low + " to " + high;
    }
    case 'D':
      return number_text(field.select_low, field.decimals) + " to " +
             number_text(field.select_high, field.decimals);
    default:
      return number_text(field.select_low, 0) + " to " + number_text(field.select_high, 0);
  }
}

}  // namespace

std::string change_run_text(const ChangeRun& run) {
  std::string text;
  for (int line = 1; line <= kChangeLines; ++line) {
    const ChangeLine& l = run.lines[line];
    if (l.entry == 0) continue;
    if (!text.empty()) text += "; ";
    text += trimmed(change_entry(l.entry).label) + " " + trimmed(l.text);
  }
  std::string selected;
  for (int n = 1; n <= kChangeEntries; ++n) {
    if (!run.fields[n].selected) continue;
    // The first selected entry opens the list and later ones follow "; ", as in "; selected: A 1
    // to 5; B 2 to 3".
    selected += selected.empty() ? "; selected: " : "; ";
    selected += trimmed(change_entry(n).label) + " " + range_text(change_entry(n), run.fields[n]);
  }
  return text + selected;
}

int log_change_run(int log_handle, const ChangeRun& run, long employees, long fields) {
  ChangeLogEntry e;
  e.kind = kEntryChangeRun;
  e.stamp = change_log_stamp();
  // The run's beginning is the moment of this stamp, so both times in the entry agree.
  e.run_day = e.stamp.day;
  e.run_seconds = e.stamp.seconds;
  // With part left at its default 1, this marks the run as complete in one entry.
  e.last_part = true;
  e.count1 = static_cast<int32_t>(employees);
  e.count2 = static_cast<int32_t>(fields);
  e.text = change_run_text(run);
  return log_run(log_handle, e);
}

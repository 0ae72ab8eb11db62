#pragma once
// Hours as the payroll reports print them, in the company's hours forms
// (control_record.hours_stored_hmm and hours_shown_hmm).

// Room for the text of any width the reports use (10 to 13) and of any
// total: whole hours beyond the width widen the text rather than lose digits.
constexpr int kReportHoursTextSize = 32;

// Writes `value` as `width` characters (more when the whole hours need
// them) and a NUL into `text`: "%*ld:%02d%c" (whole hours, minutes, the
// sign blank or '-') when hours are shown as H:MM, else "%*.4lf%c" of the
// decimal hours. Stored hours.minutes are read as minutes; minutes that
// round to 60 carry into the hours. A value whose whole hours do not fit
// 32 bits shows as `width` stars.
// REQUIRES: text holds kReportHoursTextSize bytes; 5 <= width <= 20.
void format_report_hours(char* text, double value, int width);

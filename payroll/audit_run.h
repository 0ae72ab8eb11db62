#pragma once
// What one print of the payroll audit VNPY16 holds: the choices of screens 4
// and 5, the open files, the values bound to the layout lines, the report's
// accumulators and the two work files of the console.
#include <cstdint>

#include "payroll/report_hours.h"
#include "payroll/run_progress.h"

constexpr int kAuditEmployeeNumberWidth = 6;
constexpr int kAuditEmployeeNameWidth = 25;
constexpr int kAuditListedCodes = 10;
constexpr int kAuditCategories = 8;
constexpr int kAuditCategoryAll = 7;
constexpr int kAuditFixedKinds = 3;  // F.W.T., F.I.C.A., F.U.T.A.
constexpr int kAuditTaxCodes = 256;  // state and local codes 1-255
constexpr int kAuditLayoutLines = 18;
constexpr int kAuditWorkNameSize = 80;
constexpr int kAuditYesNoSize = 2;
constexpr int kAuditBelowMinimumSize = 22;
constexpr int kAuditCaptionSize = 13;
constexpr int kAuditRowTextSize = 21;
constexpr int kAuditCompanyNameSize = 41;

// The choices of screens 4 and 5 (field n of the screen in the comment).
struct AuditChoices {
  double sequence = 1;  // 4.1: 1-3 the employee indexes 2-4, 4 index 15
  char first_number[kAuditEmployeeNumberWidth + 1] = {};  // 5.1
  char last_number[kAuditEmployeeNumberWidth + 1] = {};   // 5.2
  char first_name[kAuditEmployeeNameWidth + 1] = {};      // 5.3
  char last_name[kAuditEmployeeNameWidth + 1] = {};       // 5.4
  double first_date = 0;                                  // 5.5
  double last_date = 0;                                   // 5.6
  double first_pay_type = 1;                              // 5.7
  double last_pay_type = 32767;                           // 5.8
  double first_deduction = 1;                             // 5.9
  double last_deduction = 32767;                          // 5.10
  char sum_earnings[kAuditYesNoSize] = "Y";               // 5.11
  char sum_deductions[kAuditYesNoSize] = "Y";             // 5.12
  char skip_without_cost_center[kAuditYesNoSize] = "Y";   // 5.13
};

// The defaults of every dialogue (the last date the calendar's last day).
void set_audit_defaults(AuditChoices& choices);

// The control record fields the audit reads besides control_record.
struct AuditControls {
  double minimum_wage = 0;                   // field 28
  bool gross_deductions = false;             // field 370 "Y"
  int listed_codes[kAuditListedCodes] = {};  // 371, 373, ... 389
};

struct AuditFiles {
  int employees = -1;
  int indexes[3] = {-1, -1, -1};  // files 2, 3, 4
  int pay_types = -1;
  int deductions = -1;
  int posting_log = -1;
  int headers = -1;
  int lines = -1;
  int header_index = -1;
};

// A work file of the console: one 28-byte record per code.
struct AuditWorkFile {
  int handle = -1;
  char name[kAuditWorkNameSize] = {};
  int32_t highest = 0;  // highest code written
  int32_t written = 0;  // records written with totals
};

struct AuditAmounts {
  double amount = 0;
  double second = 0;
};

// The values bound to the layout's program fields (line.field).
struct AuditBound {
  char run_date[9] = {};                                             // 1.1
  double page = 0;                                                   // 1.2
  char company_code[3] = {};                                         // 1.3
  char company_name[kAuditCompanyNameSize] = {};                     // 1.4
  char header_hours[3][kReportHoursTextSize] = {};                   // 3.1-3.3
  char below_minimum[kAuditBelowMinimumSize] = {};                   // 3.4
  double adjusted_gross = 0;                                         // 3.5
  char deduction_caption[kAuditCaptionSize] = {};                    // 4.1
  char earnings_caption[kAuditCaptionSize] = {};                     // 5.1
  int32_t deduction_post = 0;                                        // 6.10
  char line_hours[3][kReportHoursTextSize] = {};                     // 7.1-7.3
  double line_amount = 0;                                            // 7.4
  char rate_caption[11] = {};                                        // 7.5
  char rate_adjusted[10] = {};                                       // 7.6
  int32_t earnings_post = 0;                                         // 7.10
  double pay_type_code = 0;                                          // 9.1
  char pay_type_hours[kReportHoursTextSize] = {};                    // 9.3
  double pay_type_amount = 0;                                        // 9.4
  double pay_type_units = 0;                                         // 9.5
  double deduction_amount = 0;                                       // 11.1
  double deduction_second = 0;                                       // 11.2
  double deduction_code = 0;                                         // 11.3
  char earnings_total_hours[kReportHoursTextSize] = {};              // 12.1
  double earnings_total_amount = 0;                                  // 12.2
  double earnings_total_units = 0;                                   // 12.3
  double deductions_total_amount = 0;                                // 13.1
  double deductions_total_second = 0;                                // 13.2
  double summary_net = 0;                                            // 14.1
  char category_hours[kAuditCategories][kReportHoursTextSize] = {};  // 15.3k+1
  double category_amount[kAuditCategories] = {};                     // 15.3k+2
  double category_units[kAuditCategories] = {};                      // 15.3k+3
  char kind_text[kAuditRowTextSize] = {};                            // 17.1
  double kind_amount = 0;                                            // 17.2
  double kind_second = 0;                                            // 17.3
  double net = 0;                                                    // 18.1
};

struct AuditTotals {
  double category_hours[kAuditCategories] = {};
  double category_amount[kAuditCategories] = {};
  double category_units[kAuditCategories] = {};
  AuditAmounts fixed[kAuditFixedKinds];
  AuditAmounts unemployment[kAuditTaxCodes];  // by state code
  AuditAmounts state[kAuditTaxCodes];
  AuditAmounts local[kAuditTaxCodes];
  AuditAmounts other;
  AuditAmounts total_deductions;
  double summary_hours = 0;  // every earnings line written to the work file
};

// The transaction in hand.
struct AuditTransaction {
  int32_t header = 0;
  bool heading_pending = false;
  bool earnings_started = false;
  bool deductions_started = false;
  bool earnings_posted = false;  // an earnings line has a post number
  bool deductions_posted = false;
};

struct AuditRun {
  AuditChoices choices;
  AuditControls controls;
  AuditFiles files;
  AuditBound bound;
  AuditTotals totals;
  AuditTransaction transaction;
  AuditWorkFile pay_type_work;
  AuditWorkFile deduction_work;
  int line_counts[kAuditLayoutLines + 1] = {};  // line_count of lines 1-18
  int usable_lines = 0;
  int last_summary_lines = 0;       // code lines of the summary printed last
  RunProgress* progress = nullptr;  // counts each transaction read, when given
};

#pragma once
// The payroll audit VNPY16 ("Payroll Audit", 02.03, program 16): prints the
// pending pay transactions of the company with the minimum-wage check,
// the earnings and deduction summaries and the summary page, before update
// transactions posts them.
#include "services/status.h"

constexpr char kAuditTitle[] = "Payroll Audit";
constexpr char kAuditVersion[] = "02.03";
constexpr int kAuditProgram = 16;

// Sections of the program's screen formats.
constexpr int kAuditSectionTitle = 1;
constexpr int kAuditSectionLayouts = 2;
constexpr int kAuditSectionLayoutChoice = 3;
constexpr int kAuditSectionSequence = 4;
constexpr int kAuditSectionRanges = 5;

struct AuditFiles;

// Opens the program's files, every one shared and read only, into |files|.
// Returns 0; a file that cannot be had is reported and the program is left
// for the module menu.
Status open_audit_files(AuditFiles& files);

// The entry routine of the program table's row VNPY16. Never returns: the
// user leaves through the menu's quit or the exit choices.
int payroll_audit();

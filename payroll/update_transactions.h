#pragma once
// The update transactions VNPY19 ("Update Transactions", 02.03, program
// 19): posts the pay transactions of a date range (headers in file 13 with
// their lines in file 14) into the employee master, the pay types and
// deduction codes, the history of employees, jobs and cost centers, and the
// work compensation and union records; and clears posted transactions. It
// holds all its files exclusively while it runs.
#include "payroll/posting_run.h"
#include "services/status.h"

constexpr char kUpdateTitle[] = "Update Transactions";
constexpr char kUpdateVersion[] = "02.03";
constexpr int kUpdateProgram = 19;

// Sections of the program's screen formats: the date range, the header in
// hand while posting or clearing, and what a clear adds to it.
constexpr int kSectionDateRange = 1;
constexpr int kSectionProgress = 2;
constexpr int kSectionClear = 3;

constexpr int kPlaceClear = 193;

// A run that S stopped ends with its unit in hand, its log entry naming the
// message; the next run over the same dates goes on from there.
constexpr int kMsgUpdateStopped = 293;
constexpr int kMsgClearStopped = 294;

// The entry routine of the program table's row VNPY19. Never returns: the
// user leaves through the menu's quit or the exit choices.
int update_transactions();

// Opens the program's files, every one exclusively, into |files|. Returns 0,
// or the error already reported when one of them cannot be had (another
// console holding it, for one); the files opened so far are closed again.
Status open_posting_files(PostingFiles& files);

// Closes what open_posting_files opened.
void close_posting_files(PostingFiles& files);

#pragma once
// The authorization prompt of a company's access codes.
#include <string_view>

constexpr int kEntryClear = 100;
constexpr int kEntryPurge = 101;
constexpr int kEntryDelete = 102;
constexpr int kEntryReprint = 103;
constexpr int kEntrySystemManager = 104;
constexpr int kLastAccessEntry = 104;

constexpr int kMsgAccessRefused = 22;
constexpr int kMsgNoDataSet = 66;
constexpr int kHelpAuthorization = 90;

// Asks for company |company|'s code of entry |entry| (0..99 program n,
// 100..104 special functions) on row 22 when the code is not 0. Returns 0
// when access is granted, 22 when refused (or entry above 104), 66 when the
// company data set does not exist, or another file_op error.
int authorize(std::string_view prefix, std::string_view company, int entry);

#pragma once
// Where a program of a product lives for the current company.

constexpr int kPlaceLocateProgram = 65;
constexpr int kDirSize = 80;  // a directory of up to 79 characters

// 0: `dir` (kDirSize bytes) is set, possibly empty (no company, or the
// program's path index is not in the path table: APROGS). 1: the program
// is not available to this company (path index 0). An unreadable company
// data set is reported at place 65.
int locate_program(const char* prefix, int number, char* dir);

#pragma once
// Keys of the work compensation and union file (file 9, index file 10) and
// of the cost center and job file (file 11, index file 12).

constexpr int kWorkCompKeyLength = 6;
constexpr int kCostCenterKeyLength = 8;
// Union keys sort after every work compensation code: "~~~" and the union
// number in three digits. A work compensation code may not begin so.
constexpr char kUnionKeyMark[] = "~~~";
constexpr char kUnionKeyFormat[] = "~~~%03d";
constexpr int kUnionKeySize = kWorkCompKeyLength + 1;

// The key of union |number| (0 to 255) in |key| (kUnionKeySize bytes).
void union_key(int number, char* key);

// True when |code| begins with the union mark, which no work compensation
// code may.
bool is_union_key(const char* code);

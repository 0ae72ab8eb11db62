#pragma once
// The counts a batch run of the payroll tells when it ends, on the message
// line after the message's own text.
#include <string>

// "1 transaction", "41 transactions": |n| and the word for one, made plural
// by an s.
std::string counted(long n, const char* one);

// Shows |message| at |place| with |counts| after its text, or alone when
// |counts| is empty.
void show_with_counts(int place, int message, const std::string& counts);

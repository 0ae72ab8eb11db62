#pragma once
// The yes/no confirmation on the prompt line.

// Asks "ARE YOU SURE   (Y/N)" until the answer is Y or N (anything else is
// refused with message 62). Returns 1 for Y, 0 for N.
int confirm();

#pragma once
// The paging pop-up window of messages and help texts.

// Width of one line slot handed to message_window: 60 characters and a NUL.
constexpr int kMessageLineSize = 61;
constexpr int kMessageLineChars = kMessageLineSize - 1;

// Shows `line_count` lines of kMessageLineSize bytes each at `lines` in a
// window centred on row 10 and waits for a key; with more than 18 lines the
// window pages with the arrow keys. A negative count suppresses the
// "F1=Standard Keys" label and the help key. `flags` are the attribute
// flags of the window. When the last line begins with "Message", the last
// two lines are the closing lines of a message and stay below every page.
void message_window(int line_count, int flags, const char* lines);

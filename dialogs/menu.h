#pragma once
// The one-line menu prompt of row 22.

constexpr int kQuitToModuleMenu = 0;
constexpr int kQuitReturn = 1;
constexpr int kQuitToMainMenu = 2;
constexpr int kQuitReturnNoJump = 3;

constexpr int kMsgNoProgramJump = 413;
constexpr int kPlaceMenu = 21;

// options[1..count] are the option texts (options[0] is not read); a last
// option beginning with '#' allows numbered answers. Returns the option
// chosen (1..count), count + n for a number n (0..99) in a numbered menu, or
// 0 for Q with quit styles 1 and 3. Q with styles 0 and 2 and program jumps
// chain away and do not return.
int select_option(const char* const* options, int count, int quit_style);

#pragma once
// Leaving a program. A report or a choice in any layer can end the program,
// so this is the one module every layer may include (the README's Layout).
// None of these returns; each ends in return_to_dispatcher, which unwinds to
// run_program_file.

// A directory (up to 79 characters) and a 12-character name must fit.
constexpr int kNextProgramSize = 128;
constexpr char kMainMenuFile[] = "VNTRA.OVR";
// The family code; its first letter marks the products of the family.
constexpr char kFamilyCode[] = "VNTRA";

// The program file name that runs next ("%s%4s%02d%02d.OVR").
extern char next_program[kNextProgramSize];

// Whether the user asked for next_program by its name (a program jump typed
// at a menu, "PVNPY00"), rather than a program being left for its menu
// ("P00", "MAINMENU"). The launcher tells the two apart: a menu that is not
// installed is worth a word only when it was asked for.
extern bool next_program_asked;

// What return_to_dispatcher throws; only run_program_file catches it.
struct ReturnToDispatcher {
  int code;
};

[[noreturn]] void return_to_dispatcher(int code);

// Chaining request: "MAINMENU", "P" and two digits (a program of the
// current product), or "P", a 4-character prefix and two digits
// ("PUTIL02"), in either case. A name of any other length is not a
// request: it takes the current product's menu (program 00).
[[noreturn]] void go_to_program(const char* name);

// The product's menu (program 00) of `prefix`, or the main menu when that
// is not available; `dir` is not used (kept for the callers' form).
[[noreturn]] void go_to_module_menu(const char* dir, const char* prefix, int number);
[[noreturn]] void go_to_main_menu();
[[noreturn]] void set_next_program(const char* dir, const char* prefix, int number);

// Cursor to row 23, every file closed, every lock released, arena, windows
// and file slots reset; then return_to_dispatcher(0).
[[noreturn]] void leave_program();

#pragma once
// The exit-choices prompt reached by Ctrl-Z from the line editor and the
// continue prompts.

// Shows "Abort exit, Quit, Product menu, Module menu:" on row 23 (on_screen)
// or as plain console output, and acts on the answer. Returns only for
// "Abort exit", with the window count as it was; every other answer leaves
// the program.
void exit_choices(bool on_screen);

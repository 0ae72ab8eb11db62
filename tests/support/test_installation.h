#pragma once
// What the tests that open an installation's files from this process do
// alike: point the system at the installation, read back what the console
// showed, and close what a test left open.
#include <filesystem>
#include <string>

#include "tests/support/console_fixture.h"

// Sets AUSER, AFILES and APROGS to the folders of the installation at
// `root` and counts the system check as passed.
void use_installation(const std::filesystem::path& root);

// The console's output since the last call; the message on the message line
// counts as seen.
std::string take_shown(ScriptedConsole& console);

// Closes every file still open and empties the arena and the slot table, so
// that the next test starts as a program does.
void close_open_files();

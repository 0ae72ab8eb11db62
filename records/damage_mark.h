#pragma once
// The mark of a data file whose chains a program found broken. A data
// file's header has no byte to spare for it, so the mark is a file of its
// own beside it: NAME.DMG beside NAME.DAT (VNPY0117.DMG beside
// VNPY0117.DAT), one line of text:
//
//   MESSAGE WHAT
//
// MESSAGE is the message number a change of the file is refused with
// (kMsgChainDamaged, or kMsgLineChainDamaged for the transaction lines,
// which no tool can link again), WHAT says what was found, where, by which
// program and console and when. Until vndata rebuild mends the file and
// takes the mark away, every change of the file is refused before anything
// is written, as a damaged index refuses its data file's; reading goes on.
#include <string>

// A link of a chain names a record outside the file or not in use, or the
// chain breaks its order: vndata rebuild links the file's chains again.
constexpr int kMsgChainDamaged = 47;
// A chain of transaction lines is broken; lines do not name their header,
// so only a backup mends it.
constexpr int kMsgLineChainDamaged = 48;

constexpr char kDamageMarkExtension[] = ".DMG";

// The mark's path for the data file at `data_path` (".DAT" replaced).
std::string damage_mark_path(const std::string& data_path);

// Marks the file of `handle` damaged, with `message` (kMsgChainDamaged or
// kMsgLineChainDamaged) and `what` found, and reports the message with the
// file's name. The mark is written and synced on its own, outside any unit
// of work: a unit put back still leaves it. Returns `message`.
int mark_file_damaged(int handle, int message, const std::string& what);

// The message a change of the file of `handle` is refused with, or 0 when
// it bears no mark. The mark is looked for once a file is opened.
int file_damage_mark(int handle);

// What a mark's text says: its message (0 when the text is no mark) and
// `what`.
int parse_damage_mark(const std::string& text, std::string* what);

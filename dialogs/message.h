#pragma once
// Reports of conditions through the message file. A report names the place
// where it arose and the message number; the text comes from UTMESSAG.DAT
// (or the cache) and is shown on row 23 or, for window-style and long
// messages, in a paging pop-up window. While a shown message is pending
// every further report is dropped, so a cascade of follow-on errors cannot
// hide the first one. These routines show the reports of every layer
// (services/failure_report.h).
#include <cstdint>
#include <string>

#include "dialogs/message_record.h"
#include "dialogs/message_window.h"
#include "services/failure_report.h"

constexpr int kMsgOutOfMemory = 26;
constexpr int kMsgInvalidEntry = 62;

constexpr char kMessageFileName[] = "UTMESSAG.DAT";
constexpr char kMessageFallbackText[] = "Please refer to manual for error description.";

constexpr int kMessageCacheSlots = 20;

struct MessageCacheSlot {
  int32_t number = 0;
  MessageRecord record;
};

// Set when a message has been shown; cleared by wait_for_return and by the
// line editor when the user leaves a field.
extern bool message_pending;

// Set while a report prints to the screen as plain text: messages then show
// as text lines too, not on the message line or in windows.
extern bool messages_as_text;

// Filled once per run by load_message_cache; slot 0 is message 62.
extern MessageCacheSlot message_cache[kMessageCacheSlots];
extern bool message_cache_loaded;

// Shows message `number` for a condition at `place`, `text` filling the
// message's "%s" (null or empty for none). Does nothing for number 0 or
// while a message is pending. Ends the program for a message of kind 'F'.
// Returns `number`.
int show_message(int place, int number, const char* text);
// The same for a routine's failure: the Status shown comes back, to be
// returned as the routine's answer (or dropped with a (void) that says why,
// where the dialogue goes on after the message).
inline Status show_message(int place, Status status, const char* text) {
  return Status{show_message(place, static_cast<int>(status), text)};
}

// As show_message, with `reason` (what another program said: a print
// queue's answer) after the message's own line on the message line, cut
// where the row ends.
int show_message_with_reason(int place, int number, const char* reason);

// Shows `record`, already read. `message_file` is the open message file
// for continuation lines, or -1 when none can be read.
void display_message(int place, int number, const MessageRecord& record, int message_file,
                     const char* text);

// The message line's form of `record` reported at `place` as `number` by
// the running program, whole: who reported, where, which message, and its
// text line as stored. The message line shows it up to its last column but
// one (kMessageLineColumns).
std::string message_line_text(int place, int number, const MessageRecord& record);
constexpr int kMessageLineColumns = 79;

// A line on the message row that tells what a report did ("Report written
// to /srv/reports/emplist.txt"): shown at once, and again whenever the
// program draws its header (a report program draws its screen anew when a
// report ends, or starts again when one is stopped), until the user leaves
// a field. Cut at the left to fit the row, so that the end of a long file
// name shows.
void set_screen_notice(const char* text);
// Shows the notice set, if any (show_header calls it).
void show_screen_notice();
// The user has gone on: the notice is not shown again (the line editor).
void forget_screen_notice();

// "Please Enter RTN To Continue:" on row 22, until a key other than F1 or
// Ctrl-Z; then clears rows 22 and 23 and the message-pending flag.
void wait_for_return();

// Reads the messages of the built-in list into the cache; a message that
// cannot be read leaves its slot at number 0.
void load_message_cache();

// A program start without the message file is a fault of the installation
// (report_installation_fault names the file and AFILES); returns when the
// file is there.
void check_message_file();

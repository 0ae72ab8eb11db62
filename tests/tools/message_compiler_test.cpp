/*
 * Checks how message and help sources become files of fixed-size records, each file with its
 * header in place 0. Most tests compile a short text and compare the resulting records or expect a
 * SourceError; one compiles the installation's own message source and measures each message as the
 * screen would show it. A message is found by its number, a help text by the order of its key.
 */
#include "tools/message_compiler.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dialogs/help.h"
#include "dialogs/message.h"
#include "dialogs/message_record.h"
#include "records/data_file_header.h"
#include "services/big_endian.h"
#include "services/run_context.h"
#include "tests/tools/install_fixture.h"

namespace {

std::vector<SourceLine> src(const std::string& text) { return parse_source("m.txt", text); }

MessageRecord record_at(const std::vector<uint8_t>& bytes, int n) {
  MessageRecord r;
  std::memcpy(r.bytes, bytes.data() + static_cast<size_t>(n) * kMessageRecordSize,
              kMessageRecordSize);
  return r;
}

TEST(MessageCompiler, LongMessagesContinueAfterTheHighestNumber) {
  // Message 7 is the highest number, so the second and third lines of message 3 go to records 8
  // and 9. The chain runs 3, 8, 9, and a next of 0 ends it; 0 is the header's place and so cannot
  // be a continuation.
  auto bytes = message_file_bytes(
      compile_messages(src("7 R - \"In use %s\"\n3 F W \"first\"\n+ \"second\"\n+ \"third\"\n")));
  ASSERT_EQ(bytes.size(), 10u * kMessageRecordSize);  // header, 1-7, two continuations
  // The header gives the highest message number, not the last record: 7 here, though records 8 and
  // 9 follow.
  EXPECT_EQ(decode_header(bytes.data()).highest_record, 7);
  MessageRecord m3 = record_at(bytes, 3);
  EXPECT_EQ(message_kind(m3), 'F');
  EXPECT_EQ(message_style(m3), 'W');
  EXPECT_EQ(message_line_count(m3), 3);
  EXPECT_EQ(message_text(m3), "first");
  ASSERT_EQ(message_next(m3), 8);
  EXPECT_EQ(message_text(record_at(bytes, 8)), "second");
  ASSERT_EQ(message_next(record_at(bytes, 8)), 9);
  EXPECT_EQ(message_text(record_at(bytes, 9)), "third");
  EXPECT_EQ(message_next(record_at(bytes, 9)), 0);
  EXPECT_EQ(message_text(record_at(bytes, 7)), "In use %s");
  EXPECT_EQ(message_next(record_at(bytes, 7)), 0);
  // The source has no message 5; its place is still there, with an empty text, so that numbers
  // keep matching places.
  EXPECT_EQ(message_text(record_at(bytes, 5)), "");
}

TEST(MessageCompiler, RefusesWhatTheMessageFileCannotHold) {
  // The long text has 61 characters, one more than a line may hold. A message may have one %s and
  // no other conversion; the %% accepted below stands for a percent sign and does not count as
  // one.
  const char* bad[] = {
      "0 R - \"zero\"",
      "1 R - \"0123456789012345678901234567890123456789012345678901234567890\"",
      "1 R - \"%d\"",
      "1 R - \"%s %s\"",
      "1 RR - \"kind\"",
      "1 R - text",
      "+ \"nothing to continue\"",
      "1 R - \"a\"\n1 R - \"b\"",
  };
  for (const char* b : bad) EXPECT_THROW(compile_messages(src(b)), SourceError) << b;
  EXPECT_NO_THROW(compile_messages(src("1 R - \"100%% done %s\"")));
}

// Every message of the installation's message file, as the message line
// shows it for a program of the package at the widest place (three digits),
// fits the line: nothing is cut at the screen's edge. A text of the line
// holds no %s, which only a window fills in; a window's lines fit it by
// their length of at most 60.
TEST(MessageCompiler, EveryMessageOfTheInstallationFitsItsLine) {
  const std::vector<MessageSource> messages =
      compile_messages(read_source(install_sources() + "/messages.txt"));
  ASSERT_GT(messages.size(), 50u);
  const std::vector<uint8_t> bytes = message_file_bytes(messages);
  // run_context is global, so it is put back at the end for the tests that follow. The loop uses
  // only EXPECT checks, which do not return early, so the restoring line is reached after a failed
  // one too.
  const RunContext saved = run_context;
  std::strcpy(run_context.prefix, "VNPY");
  run_context.program_number = 19;
  std::strcpy(run_context.version, "02.03");
  constexpr int kWidestPlace = 999;
  for (const MessageSource& m : messages) {
    const MessageRecord record = record_at(bytes, m.number);
    const std::string line = message_line_text(kWidestPlace, m.number, record);
    EXPECT_LE(line.size(), static_cast<size_t>(kMessageLineColumns))
        << "message " << m.number << " is cut at the screen's edge: \"" << line << "\"";
    if (message_style(record) != 'W') {
      EXPECT_EQ(message_text(record).find("%s"), std::string::npos)
          << "message " << m.number << " would show its %s as it stands";
    }
  }
  run_context = saved;
}

TEST(HelpCompiler, TextsAreSortedByKeyWithTheirLineNumbers) {
  auto texts =
      compile_help(src("help program=19 section=3 kind=D number=12\n\"pay\"\n\"rate\"\n"
                       "help program=0 section=0 kind=X number=0\n\"keys\"\n"));
  auto bytes = help_file_bytes(texts);
  ASSERT_EQ(bytes.size(), 4u * kHelpRecordSize);
  EXPECT_EQ(decode_header(bytes.data()).highest_record, 3);
  struct Expect {
    int record;
    int program, section;
    char kind;
    int number, line, count;
    const char* text;
  };
  // Program 0 comes first though the source gives it last. The first record of a text carries its
  // number of lines, 2 for "pay", and the record that continues it carries 0.
  const Expect expect[] = {{1, 0, 0, 'X', 0, 1, 1, "keys"},
                           {2, 19, 3, 'D', 12, 1, 2, "pay"},
                           {3, 19, 3, 'D', 12, 2, 0, "rate"}};
  for (const Expect& e : expect) {
    const uint8_t* r = bytes.data() + static_cast<size_t>(e.record) * kHelpRecordSize;
    HelpRecord want =
        make_help_record(e.program, e.section, e.kind, e.number, e.line, e.count, e.text);
    EXPECT_EQ(std::memcmp(r, want.bytes, kHelpRecordSize), 0) << "record " << e.record;
  }
  EXPECT_THROW(compile_help(src("\"line first\"")), SourceError);
  EXPECT_THROW(compile_help(src("help kind=X\n")), SourceError);  // a key without lines
  EXPECT_THROW(compile_help(src("help section=300 kind=X\n\"x\"")), SourceError);
}

}  // namespace

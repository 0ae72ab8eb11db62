// The message dialogs as a user sees them: a real program in a
// pseudo-terminal, its screen read back through a terminal emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dialogs/message_record.h"
#include "tests/support/demo_folder.h"
#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;

class MessageScreen : public ::testing::Test {
 protected:
  // Writes a message file in which a record's number is also its position, so record n starts at n
  // times the record size. Numbers missing from the map become default records, which keeps the
  // later ones in place. The map must not be empty, because its last key is read first.
  void write_messages(const std::map<int32_t, MessageRecord>& messages) {
    int32_t highest = messages.rbegin()->first;
    std::vector<MessageRecord> records(highest + 1);
    // Record 0 carries the highest number and no message, hence the highest number plus one
    // records in the file.
    records[0] = make_message_header(highest);
    for (const auto& [number, record] : messages) records[number] = record;
    std::ofstream file(directory_ / "UTMESSAG.DAT", std::ios::binary | std::ios::trunc);
    for (const MessageRecord& record : records) {
      file.write(reinterpret_cast<const char*>(record.bytes), kMessageRecordSize);
    }
  }

  PtyOptions demo(const std::string& station, std::vector<std::string> args) {
    return demo_options(pty_bin("message_demo"), station, directory_, args);
  }

  // Declared before directory_, whose initializer asks it for the path.
  ScratchFolder folder_{"vnmsg_pty_"};
  fs::path directory_ = folder_.path();
};

TEST_F(MessageScreen, OneLineFormOnTheMessageRow) {
  write_messages({{1, make_message('R', ' ', 1, "File %s not found")}});
  for (const char* station : {"pc", "terminal"}) {
    // The second message is requested while the first is still pending, so row 23 must keep place
    // 102 and file 1. The arguments give place, message number and text.
    PtySession s(demo(station, {"show:102:1:VNPY0105.DAT", "show:103:1:SECOND.DAT"}));
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_text("DONE")) << station << "\n" << s.screen_dump();
    EXPECT_EQ(s.row_text(23), "VNPY16:02.00:102/1R-File %s not found") << station;
    if (std::string(station) == "pc") {
      // Message text is shown in the station's rendition of flag 2 (4Fh:
      // bright white on red, red being ANSI colour 1).
      EXPECT_EQ(s.cell(23, 0).background, 1) << s.screen_dump();
    }
    // The demo stays on screen after DONE until it gets a key, which leaves time to read the rows.
    s.send("x");
    EXPECT_EQ(s.wait_for_exit(), 0);
  }
}

// The first record names 11 as its continuation and a line count of 2, so the window joins both
// texts. With two text lines, top is 10 - 5 / 2 = 8: texts on rows 9 and 10, the rule on 11, the
// message number on 12 and the lower frame on 14.
TEST_F(MessageScreen, WindowMessageClosesOnAnArrow) {
  write_messages({{10, make_message('W', 'W', 2, "Employee %s has no pay rate", 11)},
                  {11, make_message('W', 'W', 0, "Enter one before posting.")}});
  PtySession s(demo("terminal", {"show:31:10:001234"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("Touch any key to continue:")) << s.screen_dump();
  // Two lines, the rule and the closing line: rows 9-12 inside the frame.
  int top = 10 - (2 + 2 + 1) / 2;
  // The filled-in text has 31 characters; 29 blanks bring it to the inner width of 60, and the
  // frame follows directly.
  EXPECT_EQ(s.row_text(top + 1).substr(10),
            "Employee 001234 has no pay rate" + std::string(29, ' ') + "|")
      << s.screen_dump();
  EXPECT_EQ(s.row_text(top + 2).substr(10, 25), "Enter one before posting.");
  EXPECT_EQ(s.row_text(top + 4).substr(10, 60),
            "Message Number: 31/ 10W:   Program:VNPY16:    Version:02.00:");
  EXPECT_NE(s.row_text(top + 6).find("F1=Standard Keys"), std::string::npos) << s.screen_dump();
  // Both lines fit on one page, so the arrow has nowhere to go and closes the window like another
  // key.
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_for_text("DONE")) << s.screen_dump();
  EXPECT_EQ(s.row_text(top + 1), "") << "the window is gone\n" << s.screen_dump();
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

// With "early" the message is requested before a station exists. The window style is then
// disregarded and plain lines are printed, so the text is searched in the whole screen and not on
// a fixed row.
TEST_F(MessageScreen, BeforeTheStationIsSetUp) {
  write_messages({{3, make_message('R', 'W', 1, "Station not found")}});
  PtySession s(demo("pc", {"early", "show:50:3:"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("Press Press RTN To Continue:")) << s.screen_dump();
  EXPECT_NE(s.screen_dump().find("VNPY16:02.00:50/3R-Station not found"), std::string::npos)
      << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_text("DONE")) << s.screen_dump();
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

// No message file is written, so only the number can be reported, with a fixed text and no kind
// letter. Unlike the ordinary one-line form this one waits for RTN and then clears both rows.
TEST_F(MessageScreen, MissingFileAsksForAcknowledgement) {
  PtySession s(demo("terminal", {"show:8:44:X.DAT"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(22, "Please Enter RTN To Continue:")) << s.screen_dump();
  EXPECT_EQ(s.row_text(23), "VNPY16:02.00:8/44-Please refer to manual for error description.");
  s.send("\r");
  ASSERT_TRUE(s.wait_for_text("DONE")) << s.screen_dump();
  EXPECT_EQ(s.row_text(22), "");
  EXPECT_EQ(s.row_text(23), "");
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

// The program must end inside the first request: no key is sent, and neither the second message
// nor DONE may follow. The exit status is still 0.
TEST_F(MessageScreen, FatalMessageEndsTheProgram) {
  write_messages({{9, make_message('F', ' ', 1, "Company data damaged")}});
  PtySession s(demo("terminal", {"show:1:9:", "show:2:9:"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  EXPECT_EQ(s.wait_for_exit(), 0);
  EXPECT_NE(s.output().find("VNPY16:02.00:1/9F-Company data damaged"), std::string::npos);
  EXPECT_EQ(s.output().find("DONE"), std::string::npos);
}

// Works without a message file, since none is written here. The arguments are the place, 12, and
// the size, 40000, that could not be had.
TEST_F(MessageScreen, OutOfMemoryEndsTheProgram) {
  PtySession s(demo("terminal", {"oom:12:40000"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  EXPECT_EQ(s.wait_for_exit(), 0);
  EXPECT_NE(s.output().find("VNPY16:02.00:12/26R Out Of Memory. Size Needed - 40000"),
            std::string::npos)
      << s.output();
}

}  // namespace

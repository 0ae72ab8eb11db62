#pragma once
// The message file UTMESSAG.DAT and the help files (UTILHELP.DAT and the
// product's "%sHELP.DAT") from their sources.
//
// Message source, one message per line, continuation lines after it:
//   NUMBER KIND STYLE "text"      kind: the character shown after the number
//                                 ('F' ends the program); style: 'W' for a
//                                 window, '-' for the message line
//   + "text"                      a further line of the message above
// A text is at most 60 characters and may hold one "%s" (and "%%").
//
// The records are those of dialogs/message_record.h; continuation records
// follow the highest message.
//
// Help source:
//   help program=P section=S kind=K number=N    a text's key
//   "line"                                      each line of the text
// The records are those of dialogs/help.h, sorted by their seven key bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/source_reader.h"

struct MessageSource {
  int number = 0;
  char kind = 'R';
  char style = ' ';
  std::vector<std::string> lines;
};

std::vector<MessageSource> compile_messages(const std::vector<SourceLine>& lines);
std::vector<uint8_t> message_file_bytes(const std::vector<MessageSource>& messages);

struct HelpSource {
  uint8_t key[6] = {};  // program, section, kind, 0, number high, number low
  std::vector<std::string> lines;
};

std::vector<HelpSource> compile_help(const std::vector<SourceLine>& lines);
std::vector<uint8_t> help_file_bytes(const std::vector<HelpSource>& texts);

/*
 * Reads a program's argv against its table and writes what the user gets back: help, version, or a
 * refusal with status 2. parse_arguments fills a ParsedArguments that points into the table, so
 * the table must outlive it, and run_tool hands the result to the command's own run. The parser
 * and the printed synopsis share one filter, takes_option, so that what is shown and what is
 * accepted agree. Checks of values, such as number_option, work on the parsed result and refuse in
 * the same form as the parser.
 */
#include "tools/command_line.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "services/run_context.h"

namespace {

constexpr char kHelpOption[] = "--help";
constexpr char kShortHelpOption[] = "-h";
constexpr char kVersionOption[] = "--version";
constexpr char kEndOfOptions[] = "--";
constexpr size_t kLabelWidth = 22;  // where the help of an option or command starts
constexpr size_t kLineWidth = 79;

// Without a named command to go by, the option is taken whatever its row lists. Names are compared
// as whole words, so an option listed for "dump" is not taken by a command "dum".
bool takes_option(const CommandRow* command, const OptionRow& option) {
  if (command == nullptr || command->name == nullptr) return true;
  if (option.commands == nullptr || *option.commands == '\0') return true;
  std::istringstream words(option.commands);
  for (std::string word; words >> word;)
    if (word == command->name) return true;
  return false;
}

// "dump log" as "dump, log".
std::string listed(const char* commands) {
  std::istringstream words(commands);
  std::string out;
  for (std::string word; words >> word;) out += (out.empty() ? "" : ", ") + word;
  return out;
}

// The pointer leads into tool.options, so it holds only while that vector is unchanged. Of two
// rows with one name the first wins.
const OptionRow* find_option(const ToolTable& tool, const std::string& name) {
  for (const OptionRow& option : tool.options)
    if (name == option.name) return &option;
  return nullptr;
}

// Rows without a name are passed over before the comparison, since a std::string must not be
// compared with a null pointer.
const CommandRow* find_command(const ToolTable& tool, const std::string& name) {
  for (const CommandRow& command : tool.commands)
    if (command.name != nullptr && name == command.name) return &command;
  return nullptr;
}

// A program without commands has one row without a name.
const CommandRow* only_form(const ToolTable& tool) {
  // A table with a single named command does not count: its command word must still be typed.
  if (tool.commands.size() == 1 && tool.commands[0].name == nullptr) return &tool.commands[0];
  return nullptr;
}

// The words of a command's synopsis; an option with its value is one
// word, so that a wrapped line never parts them.
std::vector<std::string> synopsis_words(const ToolTable& tool, const CommandRow& command) {
  // The tool's name is always the first word; synopsis_line takes its indent from it and so needs
  // a list that is not empty.
  std::vector<std::string> words = {tool.name};
  if (command.name) words.push_back(command.name);
  std::istringstream operands(command.operands ? command.operands : "");
  for (std::string word; operands >> word;) words.push_back(word);
  for (const OptionRow& option : tool.options) {
    if (!takes_option(&command, option)) continue;
    std::string word = std::string("[") + option.name;
    if (option.value) word += std::string(" ") + option.value;
    words.push_back(word + "]");
  }
  return words;
}

// "usage: vndata dump DIR FILE ...", wrapped under the command's first word.
std::string synopsis_line(const char* lead, const std::vector<std::string>& words) {
  std::string out = lead;
  // With the lead "usage: " (7) and "vndata" (6) the indent is 7 + 6 + 1 = 14, the column where
  // the command's name starts.
  const size_t indent = out.size() + words[0].size() + 1;
  size_t column = out.size();
  for (size_t i = 0; i < words.size(); ++i) {
    // The 1 is the blank before the word; a line of exactly 79 columns still fits. A word too long
    // for any line is put on its own, uncut.
    if (i > 0 && column + 1 + words[i].size() > kLineWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (i > 0) {
      out += ' ';
      ++column;
    }
    out += words[i];
    column += words[i].size();
  }
  return out + "\n";
}

// Words of `text` wrapped to the line, every line but the first indented
// by `indent`; a '\n' in the text starts a new line.
std::string wrapped(const std::string& text, size_t indent, size_t first_column) {
  // `first_column` is where the caller's text already stands, so the first line wraps earlier than
  // its own length would tell. Runs of blanks in the text shrink to one.
  std::string out;
  size_t column = first_column;
  std::istringstream lines(text);
  bool first_line = true;
  for (std::string line; std::getline(lines, line);) {
    if (!first_line) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    }
    first_line = false;
    std::istringstream words(line);
    bool first_word = true;
    for (std::string word; words >> word;) {
      if (!first_word && column + 1 + word.size() > kLineWidth) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
        // The word now starts a line, so no blank goes before it. The same flag keeps a word
        // longer than the line from being wrapped again and again or from leaving an empty line.
        first_word = true;
      }
      if (!first_word) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      first_word = false;
    }
  }
  return out;
}

// "  LABEL   help", the help beside the label or, for a long label, below it.
std::string entry(const std::string& label, const char* help) {
  std::string out = "  " + label;
  if (help == nullptr || *help == '\0') return out + "\n";
  // At least two blanks part label and help. A label of 18 characters makes 20 with the lead and
  // stays beside its help; one of 19 makes 21, and the help goes below.
  if (out.size() + 1 >= kLabelWidth) {
    out += "\n" + std::string(kLabelWidth, ' ');
  } else {
    out += std::string(kLabelWidth - out.size(), ' ');
  }
  return out + wrapped(help, kLabelWidth, kLabelWidth) + "\n";
}

// The synopsis of every command, or of `only` when it is given.
std::string usage_lines(const ToolTable& tool, const CommandRow* only = nullptr) {
  std::string out;
  const char* lead = "usage: ";
  for (const CommandRow& command : tool.commands) {
    // Compared by address: `only` must point to a row of this very table, not to a copy of one.
    if (only != nullptr && &command != only) continue;
    out += synopsis_line(lead, synopsis_words(tool, command));
    lead = "       ";
  }
  if (only == nullptr) out += lead + std::string(tool.name) + " --help | --version\n";
  return out;
}

// A null command shows the usage of the whole program. The 2 returned is for callers that end with
// it; parse_arguments has set that status already and drops it.
int refuse(const ToolTable& tool, const CommandRow* command, const std::string& message,
           std::ostream& err) {
  err << tool.name << ": " << message << "\n"
      << usage_lines(tool, command) << "Try '" << tool.name << " --help' for more.\n";
  return 2;
}

}  // namespace

// A flag that was given yields its stored "", not `otherwise`; has() is what tells whether a flag
// is there.
std::string ParsedArguments::value(const char* option, const std::string& otherwise) const {
  auto found = values.find(option);
  return found == values.end() ? otherwise : found->second;
}

std::string tool_help(const ToolTable& tool) {
  std::string out = usage_lines(tool);
  out += "\n" + wrapped(tool.summary, 0, 0) + "\n";
  bool named = false;
  for (const CommandRow& command : tool.commands) named = named || command.name != nullptr;
  if (named) {
    out += "\ncommands:\n";
    for (const CommandRow& command : tool.commands)
      if (command.name) out += entry(command.name, command.help);
  } else if (!tool.commands.empty() && tool.commands[0].help) {
    out += wrapped(tool.commands[0].help, 0, 0) + "\n";
  }
  out += "\noptions:\n";
  for (const OptionRow& option : tool.options) {
    std::string label = option.name;
    if (option.value) label += std::string(" ") + option.value;
    std::string help = option.help ? option.help : "";
    if (named && option.commands && *option.commands) help += " (" + listed(option.commands) + ")";
    out += entry(label, help.c_str());
  }
  out += entry(kHelpOption, "shows this help and ends");
  out += entry(kVersionOption, "shows the version and ends");
  // The notes go out as they are written, without wrapping, so their line breaks are the table's
  // own.
  if (tool.notes) out += "\n" + std::string(tool.notes);
  if (out.back() != '\n') out += "\n";
  return out;
}

std::string tool_version(const ToolTable& tool) {
  char release[8];
  std::snprintf(release, sizeof release, "%02d", kRelease);
  return std::string(tool.name) + " (payroll package) release " + release + "\n";
}

int argument_error(const ToolTable& tool, const std::string& message, std::ostream& err) {
  return refuse(tool, only_form(tool), message, err);
}

// `arguments` must have been filled by parse_arguments, since its tool pointer is followed here
// without a test.
int argument_error(const ParsedArguments& arguments, const std::string& message,
                   std::ostream& err) {
  return refuse(*arguments.tool, arguments.command, message, err);
}

ArgumentsOutcome parse_arguments(const ToolTable& tool, int argc, char** argv,
                                 ParsedArguments& parsed, std::ostream& out, std::ostream& err) {
  parsed = ParsedArguments{};
  parsed.tool = &tool;
  parsed.command = only_form(tool);
  ArgumentsOutcome outcome;
  // Help and version come first wherever they stand, as a user asking for
  // them wants them whatever else the line holds.
  for (int i = 1; i < argc; ++i) {
    // This pass does not know which words are values, so "--company -h" prints the help too. It
    // stops at "--", after which the words are operands.
    const std::string word = argv[i];
    if (word == kEndOfOptions) break;
    if (word == kHelpOption || word == kShortHelpOption) {
      out << tool_help(tool);
      return outcome;
    }
    if (word == kVersionOption) {
      out << tool_version(tool);
      return outcome;
    }
  }
  // From here on every early return is a refusal with status 2; run and status 0 are set only at
  // the very end.
  outcome.exit_status = 2;
  if (argc < 2 && parsed.command == nullptr) {
    err << tool_help(tool);
    return outcome;
  }
  int i = 1;
  if (parsed.command == nullptr) {
    const std::string word = argv[1];
    parsed.command = find_command(tool, word);
    if (parsed.command == nullptr) {
      refuse(tool, nullptr,
             word.size() > 1 && word[0] == '-' ? "a command comes first, not " + word
                                               : "no command " + word,
             err);
      return outcome;
    }
    i = 2;
  }
  bool options_ended = false;
  for (; i < argc; ++i) {
    std::string word = argv[i];
    // A lone "-" and "-5" are operands, "-x" is an option, and after "--" every word is an
    // operand.
    const bool option_like =
        !options_ended && word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
    if (!option_like) {
      parsed.operands.push_back(word);
      continue;
    }
    if (word == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    std::string value;
    bool value_given = false;
    // Split at the first '=': "--a=b=c" is the option "--a" with the value "b=c". "--a=" gives an
    // empty value, which still counts as given.
    const size_t equals = word.find('=');
    if (equals != std::string::npos) {
      value = word.substr(equals + 1);
      word.erase(equals);
      value_given = true;
    }
    // "--help=x" gets past the first pass, which compares whole words, and is refused here.
    if (word == kHelpOption || word == kVersionOption) {
      refuse(tool, parsed.command, word + " takes no value", err);
      return outcome;
    }
    const OptionRow* option = find_option(tool, word);
    if (option == nullptr) {
      refuse(tool, parsed.command, "unknown option " + word, err);
      return outcome;
    }
    if (!takes_option(parsed.command, *option)) {
      // takes_option says no only when the command has a name and the option lists commands, so
      // both pointers can be used here.
      refuse(tool, parsed.command,
             std::string(parsed.command->name) + " takes no " + word + " (it goes with " +
                 listed(option->commands) + ")",
             err);
      return outcome;
    }
    if (option->value == nullptr) {
      if (value_given) {
        refuse(tool, parsed.command, word + " takes no value", err);
        return outcome;
      }
    } else if (!value_given) {
      if (i + 1 >= argc) {
        refuse(tool, parsed.command, word + " needs a value " + option->value, err);
        return outcome;
      }
      // The next word is the value whatever it looks like, even with a leading '-'; the step of i
      // keeps it from being read again as an option or operand.
      value = argv[++i];
    }
    parsed.values[word] = value;
  }
  const CommandRow& command = *parsed.command;
  const int count = static_cast<int>(parsed.operands.size());
  // A row with min_operands above 0 must have its `operands` text, as the message below is built
  // from it.
  if (count < command.min_operands) {
    refuse(tool, &command,
           std::string(command.name ? command.name : tool.name) + " needs " + command.operands,
           err);
    return outcome;
  }
  if (command.max_operands != kAnyOperandCount && count > command.max_operands) {
    // The index max_operands is the first word too many: with a limit of 2 and three words,
    // operands[2].
    refuse(tool, &command, "too many words: " + parsed.operands[command.max_operands], err);
    return outcome;
  }
  outcome.run = true;
  outcome.exit_status = 0;
  return outcome;
}

int run_tool(const ToolTable& tool, int argc, char** argv, std::ostream& out, std::ostream& err) {
  ParsedArguments parsed;
  ArgumentsOutcome outcome = parse_arguments(tool, argc, argv, parsed, out, err);
  if (!outcome.run) return outcome.exit_status;
  // A command without a run ends with 0 and nothing done; a program with such a row calls
  // parse_arguments itself.
  if (parsed.command->run == nullptr) return 0;
  return parsed.command->run(parsed);
}

bool whole_number(const std::string& text, long long low, long long high, long long& value) {
  // Eighteen digits cannot overflow.
  if (text.empty() || text.size() > 19) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' && low < 0) {
    negative = true;
    i = 1;
  }
  // A lone "-" ends here, having no digits. Leading zeros count toward the eighteen. `value` is
  // set only when everything has passed, so a refused text leaves it alone.
  if (i >= text.size() || text.size() - i > 18) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  value = v;
  return true;
}

// True also when the option is absent, so the caller puts the default into `value` beforehand.
// After false the refusal is printed, and the caller has to end with status 2 itself.
bool number_option(const ParsedArguments& arguments, const char* option, long long low,
                   long long high, long long& value, std::ostream& err) {
  if (!arguments.has(option)) return true;
  if (whole_number(arguments.value(option), low, high, value)) return true;
  argument_error(arguments,
                 std::string(option) + " takes " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + arguments.value(option) + "\"",
                 err);
  return false;
}

#pragma once
// The command line of every tool and benchmark program, read one way: each
// program describes its commands and options in a table, and this module
// reads argv against it, answers --help (on standard output, status 0) and
// --version, and refuses a wrong argument on standard error with status 2,
// as Linux tools do. A command or an option is added by adding its row.
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct ParsedArguments;

// An option: "--company" with the value "CC", or a flag (value null).
// `commands` names the commands that take it, separated by blanks
// ("check dump log"); null or "" for every command (and for a program
// without commands).
struct OptionRow {
  const char* name;
  const char* value;
  const char* help;
  const char* commands = nullptr;
};

constexpr int kAnyOperandCount = -1;

// A command (the first word: "vndata dump ..."), or the one form of a
// program without commands (name null). `operands` is the synopsis of its
// words ("DIR FILE [RECORD|N-M|all ...]"); their count must lie between
// `min_operands` and `max_operands` (kAnyOperandCount: no limit). `run` is
// what the program does for it (a program without commands may leave it
// null and act on the parsed arguments itself); it returns the exit status.
struct CommandRow {
  const char* name;
  const char* operands;
  int min_operands;
  int max_operands;
  const char* help;
  int (*run)(const ParsedArguments& arguments) = nullptr;
};

struct ToolTable {
  const char* name;     // "vndata", as the user types it
  const char* summary;  // one line: what the program does
  std::vector<CommandRow> commands;
  std::vector<OptionRow> options;
  const char* notes = nullptr;  // after the options: what the operands mean
};

struct ParsedArguments {
  const ToolTable* tool = nullptr;
  const CommandRow* command = nullptr;
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // the options given ("" for a flag)

  bool has(const char* option) const { return values.count(option) != 0; }
  std::string value(const char* option, const std::string& otherwise = "") const;
};

// The outcome of reading the arguments: run the command, or end the
// program with `exit_status` (after --help, --version or a wrong argument,
// already answered).
struct ArgumentsOutcome {
  bool run = false;
  int exit_status = 0;
};

// Reads argv[1..] against `tool`. Options may come anywhere after the
// command, as "--name VALUE" or "--name=VALUE"; "--" ends the options; a
// word that starts with '-' and a digit is an operand (a negative number).
// The last of a repeated option counts.
ArgumentsOutcome parse_arguments(const ToolTable& tool, int argc, char** argv,
                                 ParsedArguments& parsed, std::ostream& out, std::ostream& err);

// What --help prints: the synopsis of every command, what each does, the
// options with the commands that take them, then the notes.
std::string tool_help(const ToolTable& tool);
// "vndata (payroll package) release 02".
std::string tool_version(const ToolTable& tool);

// For a wrong value found after parsing ("--since takes a date ..."): says
// so on `err` after the program's name, points at --help, returns 2.
int argument_error(const ToolTable& tool, const std::string& message, std::ostream& err);
// The same with the usage of the command the arguments name.
int argument_error(const ParsedArguments& arguments, const std::string& message, std::ostream& err);

// The run of a program with commands: parses, then calls the command's
// run. The exit status.
int run_tool(const ToolTable& tool, int argc, char** argv, std::ostream& out, std::ostream& err);

// The whole number an option gives, from `low` to `high`: true with
// `value` set, or left as it was when the option is not given; false after
// saying on `err` what the option takes.
bool number_option(const ParsedArguments& arguments, const char* option, long long low,
                   long long high, long long& value, std::ostream& err);

// A whole number of `text` from `low` to `high`; false for anything else
// (blanks, a sign where low is not negative, trailing characters).
bool whole_number(const std::string& text, long long low, long long high, long long& value);

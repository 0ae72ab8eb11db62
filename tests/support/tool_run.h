#pragma once
// This build's vndata run as a user runs it, from a shell: its exit status
// (137 when it was killed) and everything it printed, standard error
// included. For the test programs, which are built with VN_BIN_DIR.
#include <cstdio>
#include <cstdlib>
#include <string>

struct ToolRun {
  int status = -1;
  std::string out;
};

// A command line as the shell takes it (words already quoted).
inline ToolRun run_command(const std::string& command_line) {
  ToolRun r;
  const std::string command = command_line + " 2>&1; echo \"exit=$?\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  ::pclose(pipe);
  const size_t mark = r.out.rfind("exit=");
  if (mark != std::string::npos) {
    r.status = std::atoi(r.out.c_str() + mark + 5);
    r.out.erase(mark);
  }
  return r;
}

// `arguments` as the shell takes them (paths quoted); `environment` goes in
// front of the command ("VN_FAULT=write:3:kill AFSYNC=0").
inline ToolRun run_vndata(const std::string& arguments, const std::string& environment = "") {
  return run_command(environment + " '" + VN_BIN_DIR + "/vndata' " + arguments);
}

#pragma once
// The folder of a test that drives one of the demo programs (format_demo,
// message_demo) in a pseudo-terminal, and the options that start one there.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

// A new folder below the system's temporary folder, named `prefix` and a
// random number; removed, with all it holds, with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The options that start the demo program at `program` with `args` as
// station `station` ("pc" or "terminal"), in `folder`, which also holds the
// system's files (AFILES).
PtyOptions demo_options(const std::string& program, const std::string& station,
                        const std::filesystem::path& folder, const std::vector<std::string>& args);

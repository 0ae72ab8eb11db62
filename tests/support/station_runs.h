#pragma once
// Another station in a child process, killed or failed at its Nth write
// (platform/fault_injection.h), and byte images of the files it works on.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fault_injection.h"

struct StationRun {
  bool killed = false;  // by SIGKILL
  int status = -1;      // the exit status when not killed
};

// Forks a station that leaves this process's open files alone, sets the
// fault (none for n = 0), runs `work` and exits with its answer (255 for an
// answer outside 0..254).
StationRun run_station(const std::function<int()>& work, FaultKind kind = FaultKind::kWrite,
                       long n = 0, FaultAction action = FaultAction::kNone);

// How many calls of `kind` `work` makes, run as a station of its own; -1
// when it fails.
long count_station_calls(const std::function<int()>& work, FaultKind kind = FaultKind::kWrite);

using FileImages = std::map<std::string, std::vector<uint8_t>>;

FileImages read_images(const std::vector<std::filesystem::path>& files);
void write_images(const FileImages& images);
// The names of the files whose bytes differ, blank-separated ("" when none).
std::string differing_files(const FileImages& got, const FileImages& want);

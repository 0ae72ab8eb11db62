/*
 * Gives a fuzz target its scratch files and a console fed with typed keys. Constructing
 * FuzzConsole also overwrites the shared station_record and parts of run_context, so a target that
 * wants its own values there sets them afterwards.
 */
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "services/run_context.h"
#include "services/station_record.h"

namespace fs = std::filesystem;

const std::string& fuzz_folder() {
  static const std::string folder = [] {
    std::random_device random;
    fs::path p = fs::temp_directory_path() / ("vn_fuzz_" + std::to_string(random()));
    fs::create_directories(p);
    // A lambda given to atexit cannot capture, so the path is held in a static. It is made before
    // the handler is registered and so is still alive when the handler runs.
    static const std::string made = p.string();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(made, ignored);
    });
    return p.string() + "/";
  }();
  return folder;
}

std::string put_fuzz_file(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = fuzz_folder() + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

FuzzConsole::FuzzConsole(bool terminal, std::string_view keys)
    : console(terminal ? make_terminal_station() : make_pc_station()) {
  station_record = terminal ? make_terminal_station() : make_pc_station();
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.version, "02.00");
  run_context.program_number = 20;
  console.terminal.push(keys);
}

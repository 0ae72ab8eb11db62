#pragma once
// This console's station record at program start.
#include "services/status.h"

constexpr char kConfigFileName[] = "UTCONFIG.DAT";
constexpr int kPlaceStationConfig = 50;

// Does nothing once the video is ready. Reads record (console + 1) of
// UTCONFIG.DAT into station_record and sets up the video, waiting while
// another station holds the file exclusively (Q ends the process). A
// missing file, an unreadable or undefined record chains to utility
// program 2. Returns 0, or an open error after its report at place 50.
Status load_station_config();

// Chains to utility program 2 ("UTIL02%02d.OVR", or "VNBT02%02d.OVR" when
// the main menu is not the family's), reporting `error` at place 50 first
// when it is not 0.
[[noreturn]] void start_utility_program_2(int error);

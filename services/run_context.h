#pragma once
// The identity of the running program, read by every framework routine.
// Filled in by the entry routine and by program_init.
#include <cstdint>

constexpr int kRelease = 2;
constexpr int kTitleSize = 21;
constexpr int kPrefixSize = 5;
constexpr int kCompanySize = 3;
constexpr int kVersionSize = 6;
constexpr int kCompanyHeaderSize = 216;

struct RunContext {
  char title[kTitleSize];                      // up to 20 characters
  char prefix[kPrefixSize];                    // product prefix; empty after a failed start
  char company[kCompanySize];                  // "00": none
  char version[kVersionSize];                  // "02.00"
  uint8_t program_number;                      // 12 for VNPY12
  int release;                                 // kRelease
  char release_text[3];                        // "%02d" of release
  uint8_t company_header[kCompanyHeaderSize];  // record 0 of the data set
};
// The console number lives in video_state (open_console) and the station
// record in station_record (services/station_record.h).

extern RunContext run_context;

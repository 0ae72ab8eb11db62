#pragma once
// The demo company: a deterministic company of N employees with its code
// files, history chains and a pay period of pending transactions, written
// as images of the company's data and index files.
#include <cstdint>
#include <map>
#include <string>

#include "tools/catalogue_compiler.h"
#include "tools/framework_file.h"

constexpr int kDemoEmployees = 40;
constexpr int kMaxDemoEmployees = 100000;
constexpr int kDefaultCapacity = 100;

struct DemoOptions {
  int employees = kDemoEmployees;
  uint32_t seed = 1;
  int capacity = kDefaultCapacity;  // least record places of every file
};

// Every file of the catalogue by number: data files filled, index files
// built over them, others empty. A file that needs more places than
// `capacity` gets them with room to grow. False with `error` when the
// catalogue lacks a field the demo writes.
bool build_demo_company(const CatalogueSpec& catalogue, const DemoOptions& options,
                        std::map<int, FrameworkFile>& files, std::string& error);

// Day number (1 = 1 January 1900) of a date.
int32_t day_number(int year, int month, int day);

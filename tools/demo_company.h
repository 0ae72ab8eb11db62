#pragma once
// The demo company: a deterministic company of N employees with its code
// files, history chains and a pay period of pending transactions, written
// as images of the company's data and index files.
#include <cstdint>
#include <map>
#include <string>

#include "tools/catalogue_compiler.h"

constexpr const char* kPayrollPrefix = "VNPY";
constexpr const char* kDemoCompany = "01";

constexpr int kDemoEmployees = 40;
// Employee numbers run out at Z99999 (see demo_employee_number).
constexpr int kMaxDemoEmployees = 2000000;
constexpr int kDefaultCapacity = 100;

struct DemoOptions {
  int employees = kDemoEmployees;
  uint32_t seed = 1;
  int capacity = kDefaultCapacity;  // least record places of every file
  // Every hours value of the company kept in hours.minutes form (7.30 for
  // seven and a half hours) and shown as hours:minutes, instead of decimal.
  bool hours_hmm = false;
};

// Writes every file of the catalogue into `folder` (VNPY0101.DAT ...): data
// files filled, index files built over them, others empty. A file that needs
// more places than `capacity` gets them with room to grow. The files are
// written as they are made, in memory that does not grow with the company;
// sorting the keys of the indexes uses scratch files in `scratch_folder`.
// False with `error` when the catalogue lacks a field the demo writes or a
// file cannot be written.
bool build_demo_company(const CatalogueSource& catalogue, const DemoOptions& options,
                        const std::string& folder, const std::string& scratch_folder,
                        std::string& error);

// The name of the demo company's data file `file`: "VNPY0101.DAT".
std::string demo_file_name(int file);

// The employee number of the n-th employee (from 1): "000001".
std::string demo_employee_number(int n);

// Day number (1 = 1 January 1900) of a date.
int32_t day_number(int year, int month, int day);

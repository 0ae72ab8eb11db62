#pragma once
// An installation of the demo company for the change values VNPY21, built
// once per suite, with the employee master read back through the record
// layer: every employee as its record bytes and its fields, so that a run
// can be checked field by field against the employees before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/console_fixture.h"
#include "tests/support/pty_session.h"
#include "tools/install_builder.h"

// One employee as stored.
struct StoredEmployee {
  int32_t record = 0;
  std::vector<uint8_t> bytes;
};

// Employee number -> employee.
using EmployeeImages = std::map<std::string, StoredEmployee>;

// A field of the employee record (group 2) in the record's bytes.
struct StoredField {
  int number = 0;
  char type = 0;
  int offset = 0;
  int length = 0;
};

// A field's value: the number of a number type, the text (trailing blanks
// removed) of a T field.
struct FieldValue {
  double number = 0;
  std::string text;
};

// The expected new value of a changed field from its value before.
using FieldChange = std::function<FieldValue(const FieldValue& before)>;

// The changes expected of one employee, from the employee before the run.
using EmployeeChanges = std::function<std::map<int, FieldChange>(const StoredEmployee& before)>;

class ChangeValuesInstallation : public ::testing::Test {
 protected:
  // Builds the installation of `options` (its target and sources are set
  // here) for the suite.
  static void build(DemoOptions options, const std::string& name);
  static void remove();

  void SetUp() override;
  void TearDown() override;

  PtyOptions options(int console = 1, bool sync = false) const;
  // Starts VNPY21 and waits for its menu.
  static void start(PtySession& s);
  // Ends the session and waits for the process.
  static void finish(PtySession& s);

  // The employees as stored now (read from this process; nothing may hold
  // the employee master exclusively).
  EmployeeImages employees();
  const std::vector<StoredField>& fields() const { return fields_; }
  const StoredField& field(int number) const;
  FieldValue value(const StoredEmployee& e, int number) const;

  // Every field of every employee is as before, except the fields of
  // `changes` of the employees `selected` (judged on their values before),
  // which hold the value their change gives. Expects at least one employee
  // selected (and, when `some_left`, one not).
  void expect_changed(const EmployeeImages& before, const EmployeeImages& after,
                      const std::function<bool(const StoredEmployee&)>& selected,
                      const std::map<int, FieldChange>& changes, bool some_left = true) const;
  // The same with changes that differ from employee to employee.
  void expect_changed_each(const EmployeeImages& before, const EmployeeImages& after,
                           const std::function<bool(const StoredEmployee&)>& selected,
                           const EmployeeChanges& changes_of, bool some_left = true) const;

  // The changes of a regular rate changed by `new_rate`, with `others`: the
  // rate, and the overtime and premium rates that follow it (1.5 and 2 times
  // the new rate, to cents) where the employee's regular and that pay type
  // are hourly and the rate changed.
  EmployeeChanges regular_rate_change(const std::function<double(double)>& new_rate,
                                      const std::map<int, FieldChange>& others = {});
  // Whether pay type `code` of the company is paid by the hour.
  bool hourly_pay_type(int32_t code);

  // How many fields of all employees differ between the two images.
  int changed_fields(const EmployeeImages& before, const EmployeeImages& after) const;

  // Sets fields of the employee with number `number` through the record
  // layer (a number type from `number_value`, a T field from `text`).
  void set_employee_field(const std::string& number, int field, double number_value,
                          const std::string& text = "");

  // The data check of the company: empty when it passes.
  static std::string check();
  std::string shown();

  // Compares as expect_changed does; returns how many employees were
  // selected.
  int compare_employees(const EmployeeImages& before, const EmployeeImages& after,
                        const std::function<bool(const StoredEmployee&)>& selected,
                        const EmployeeChanges& changes_of, bool some_left) const;

  static inline std::filesystem::path* dir_ = nullptr;
  std::unique_ptr<ScriptedConsole> console_;
  std::vector<StoredField> fields_;
  std::map<int32_t, bool> hourly_;  // pay type codes read so far
};

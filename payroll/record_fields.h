#pragma once
// The fields of the record in one file's buffer, read, set and summed by
// number. The first failure (already reported by the field layer) is kept
// and every later call does nothing, so a posting step checks once, at its
// end, whether all of it held.
#include <cstdint>
#include <string>

#include "services/status.h"

struct RecordFields {
  int handle = -1;
  int group = 0;
  Status error = kOk;

  RecordFields(int handle_in, int group_in) : handle(handle_in), group(group_in) {}

  double number(int field);
  int32_t whole(int field);
  std::string text(int field);  // without trailing blanks
  bool text_is(int field, const char* value) { return text(field) == value; }

  void set_number(int field, double value);
  void set_whole(int field, int32_t value);
  void set_text(int field, const std::string& value);

  // field += value, the sum rounded to |decimals| (mode N).
  void add(int field, double value, int decimals);
  // field = add_hours(value, field, |hmm|).
  void add_hours(int field, double value, int hmm);
};

// Clears the whole record buffer of |handle| to zero bytes.
void clear_record_buffer(int handle);

// Reads record |record_no| of |handle| through |group| when it is a record
// in use. Returns 0 with *found set; a record number of 0 or beyond the
// file, or a free record, is not found. A read error is returned, reported.
Status read_if_in_use(int handle, int group, int32_t record_no, bool* found);

#pragma once
// A search's answer as one number, the form the tests' tables give it in:
// the record number found, or minus the status when none was.
#include <cstdint>

#include "services/status.h"

inline int32_t signed_answer(const FoundRecord& f) { return f.found() ? f.record : -f.status; }

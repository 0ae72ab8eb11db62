/*
 * Counts write, sync and lock calls per kind and singles out the one call of a kind that is to
 * fail. A fault's position is stored as an absolute value of its kind's counter, so numbers given
 * relative to now are shifted by the current count. VN_FAULT is read at the first fault_point,
 * unless a setter or a successful parse came before it.
 */
#include "platform/fault_injection.h"

#include <errno.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kKinds = 3;

struct Fault {
  long at = 0;  // the call that fails, counted as counts[] counts; 0 for none
  FaultAction action = FaultAction::kNone;
};

long counts[kKinds];
Fault faults[kKinds];
bool environment_read = false;

int kind_index(FaultKind kind) { return static_cast<int>(kind); }

bool parse_kind(const std::string& word, FaultKind* kind) {
  if (word == "write")
    *kind = FaultKind::kWrite;
  else if (word == "sync")
    *kind = FaultKind::kSync;
  else if (word == "lock")
    *kind = FaultKind::kLock;
  else
    return false;
  return true;
}

bool parse_action(const std::string& word, FaultAction* action) {
  if (word == "eio")
    *action = FaultAction::kEio;
  else if (word == "enospc")
    *action = FaultAction::kEnospc;
  else if (word == "short")
    *action = FaultAction::kShort;
  else if (word == "kill")
    *action = FaultAction::kKill;
  else
    return false;
  return true;
}

void read_environment() {
  if (environment_read) return;
  // Set before parsing, so a malformed text is tried once and then ignored.
  environment_read = true;
  const char* text = std::getenv("VN_FAULT");
  if (text != nullptr && *text != '\0') fault_parse(text);
}

}  // namespace

FaultAction fault_point(FaultKind kind) {
  read_environment();
  const int k = kind_index(kind);
  const long n = ++counts[k];
  // Equality makes a fault fire once: with at = 3, call 3 fails and call 4 goes through.
  if (faults[k].at == 0 || n != faults[k].at) return FaultAction::kNone;
  const FaultAction action = faults[k].action;
  if (action == FaultAction::kKill) {
    raise(SIGKILL);
    for (;;) pause();
  }
  return action;
}

int fault_errno(FaultAction action) {
  switch (action) {
    case FaultAction::kEio:
      return EIO;
    case FaultAction::kEnospc:
      return ENOSPC;
    default:
      return 0;
  }
}

void fault_set(FaultKind kind, long n, FaultAction action) {
  // Keeps a later fault_point from reading VN_FAULT over the fault set here.
  environment_read = true;
  const int k = kind_index(kind);
  // With 5 calls counted, n = 2 stores 7, the second call from now.
  faults[k] = n > 0 ? Fault{counts[k] + n, action} : Fault{};
}

void fault_clear() {
  environment_read = true;
  for (Fault& f : faults) f = Fault{};
}

long fault_count(FaultKind kind) { return counts[kind_index(kind)]; }

void fault_reset_counts() {
  for (int k = 0; k < kKinds; ++k) {
    // Keeps the distance to a fault still ahead: 7 with 5 counted becomes 2.
    if (faults[k].at != 0) faults[k].at -= counts[k];
    counts[k] = 0;
  }
}

bool fault_parse(const char* text) {
  // Collected apart from faults, so a bad item leaves the set faults untouched. Of two items of
  // one kind the later wins.
  Fault parsed[kKinds];
  std::string rest(text);
  for (bool more = true; more;) {
    const size_t comma = rest.find(',');
    const std::string item = rest.substr(0, comma);
    more = comma != std::string::npos;
    if (more) rest = rest.substr(comma + 1);
    const size_t first = item.find(':');
    const size_t second = first == std::string::npos ? first : item.find(':', first + 1);
    if (second == std::string::npos) return false;
    FaultKind kind;
    FaultAction action;
    if (!parse_kind(item.substr(0, first), &kind)) return false;
    if (!parse_action(item.substr(second + 1), &action)) return false;
    const std::string number = item.substr(first + 1, second - first - 1);
    char* end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    // For 3x, strtol stops at the x, so *end is not the terminator.
    if (number.empty() || *end != '\0' || n < 1) return false;
    parsed[kind_index(kind)] = Fault{n, action};
  }
  environment_read = true;
  for (int k = 0; k < kKinds; ++k) {
    // A kind the text does not name loses its earlier fault.
    faults[k] = parsed[k].at != 0 ? Fault{counts[k] + parsed[k].at, parsed[k].action} : Fault{};
  }
  return true;
}

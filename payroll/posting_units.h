#pragma once
// The units of work of a posting or a clear. The changes of one header (its
// posting, or its clear) belong to one unit of the record layer, so that a
// crash or a failure at any moment leaves the header either untouched or
// wholly done, and the next run simply goes on. Several headers share a
// unit, so that the syncs at the end of a unit are paid once for them all.

#include <cstdint>
#include <functional>


// Headers of one unit.
constexpr int kHeadersPerUnit = 32;

struct UnitStats {
  long units = 0;             // units ended
  double ending_seconds = 0;  // spent ending them: the journal, the writes, the syncs
};

class HeaderUnits {
 public:
  // Before a header's changes: begins a unit unless one is open. Returns 0
  // or the error already reported.
  int before_header();
  // Ends the unit in hand, if any, for good. Returns 0 or the error of
  // ending it (reported; the unit's headers are then as before it).
  int finish();
  // Puts back every change of the unit in hand: its headers are as before
  // the run. Returns 0 or the error already reported.
  int give_up();

  const UnitStats& stats() const { return stats_; }

 private:
  bool open_ = false;
  UnitStats stats_;
};

struct PostingRun;

// What the work on one header of a walk came to.
enum class HeaderStep {
  kDone,     // done; counted once its unit has ended for good
  kSkipped,  // nothing to do, or left as it is
  kStop,     // the walk ends here; what the unit holds is kept
  kFailed,   // the unit is put back whole: its headers are as before the run
};

// Walks the headers of the run's date range in key order, |step| doing the
// work of one header inside the units, |run.headers_per_unit| headers to a
// unit. *done receives the headers done for good. Returns 0 at the end of
// the range, else the status that |step| set (kStop, kFailed) or the error
// of ending a unit, already reported.
int walk_headers_in_units(PostingRun& run, const std::function<HeaderStep(int32_t, int*)>& step,
                          int* done);

#pragma once
// What a long report or run of the payroll shows on the message line while
// it works: how many things it has done, and that S stops it. Nothing shows
// during its first second (VN_PROGRESS_AFTER, in milliseconds, changes that
// wait for tests), then the line is written again about once a second. The
// count costs an increment a thing; the clock and the keyboard are looked at
// every few things.
#include <chrono>
#include <functional>

class RunProgress {
 public:
  // `doing` and `things` make the line: "Printing - 1200 employees read,
  // 30 pages; S stops". `look` (may be empty) is called at each look instead of the
  // keyboard's own (a report's key check, which answers S itself); without
  // it an S typed makes step() answer false, and other keys are dropped.
  RunProgress(const char* doing, const char* things, std::function<void()> look = {});
  // Takes its line off the message row.
  ~RunProgress();
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  // One more thing done. False when S was typed (runs without `look` only).
  bool step() {
    ++done_;
    return (done_ & kLookMask) != 0 || look_now();
  }
  // Shows the page count `page` holds beside the things from now on.
  void count_pages(const double* page) { page_ = page; }
  long done() const { return done_; }
  bool stopped() const { return stopped_; }

 private:
  static constexpr long kLookMask = 15;  // a look every 16 things
  bool look_now();
  void show();

  const char* doing_;
  const char* things_;
  std::function<void()> look_;
  long done_ = 0;
  const double* page_ = nullptr;
  bool shown_ = false;
  bool stopped_ = false;
  std::chrono::steady_clock::time_point next_;
};

/*
 * Drives the progress line from step(): every sixteenth thing reaches look_now(), which polls for
 * a stop and redraws the line once its deadline has passed. The constructor sets the first
 * deadline, and the destructor clears the line again.
 */
#include "payroll/run_progress.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "dialogs/message.h"
#include "platform/environment.h"
#include "screen/console.h"
#include "screen/video_state.h"

namespace {

constexpr int kFirstShowMs = 1000;
constexpr int kShowEveryMs = 1000;

std::chrono::milliseconds first_show() {
  const char* text = env_value("VN_PROGRESS_AFTER");
  if (text == nullptr || *text == '\0') return std::chrono::milliseconds(kFirstShowMs);
  // atoi gives 0 for text that is not a number, so such a value, like a negative one, shows the
  // line at the first look.
  return std::chrono::milliseconds(std::max(0, std::atoi(text)));
}

bool is_stop_key(int key) { return key == 'S' || key == 's'; }

}  // namespace

RunProgress::RunProgress(const char* doing, const char* things, std::function<void()> look)
    : doing_(doing),
      things_(things),
      look_(std::move(look)),
      next_(std::chrono::steady_clock::now() + first_show()) {}

RunProgress::~RunProgress() {
  if (shown_ && !message_pending) clear_line(kMessageRow);
}

bool RunProgress::look_now() {
  if (look_) {
    look_();
  } else {
    while (!stopped_ && read_key(-1) != 0) stopped_ = is_stop_key(read_key(0));
  }
  if (std::chrono::steady_clock::now() >= next_) {
    show();
    // Counted from now, not from the old deadline, so a slow stretch is not followed by redraws at
    // every look.
    next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kShowEveryMs);
  }
  return !stopped_;
}

// A message the clerk has not seen yet keeps the line.
void RunProgress::show() {
  if (message_pending || !video_state.video_ready) return;
  if (page_ != nullptr) {
    put_text(clear_line(kMessageRow), 0, ATTR_MESSAGE, "%s - %ld %s, %ld pages; S stops", doing_,
             done_, things_, static_cast<long>(*page_));
  } else {
    put_text(clear_line(kMessageRow), 0, ATTR_MESSAGE, "%s - %ld %s; S stops", doing_, done_,
             things_);
  }
  flush_output();
  // Stays false when show() returned early, so the destructor leaves a row it never wrote alone.
  shown_ = true;
}

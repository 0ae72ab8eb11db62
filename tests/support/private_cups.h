#pragma once
// A CUPS scheduler of the test's own: cupsd with its configuration, spool,
// logs and socket in a temporary folder, and a queue "office" whose printer
// is a file of that folder (a backend of the folder adds each job to it).
// The system's own scheduler, if any, is never touched: lp and lpadmin
// reach this one through CUPS_SERVER, which the object sets while it lives.
#include <sys/types.h>

#include <filesystem>
#include <string>

class PrivateCups {
 public:
  PrivateCups();
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Empty when the scheduler runs with its queue; else why it does not.
  const std::string& failure() const { return failure_; }

  // What reached the printer, and the title of the last job it printed;
  // waits until every job of the queue is done (at most 20 seconds).
  std::string printed();
  std::string last_title();

  // The queue refuses new jobs (cupsreject), or takes them again.
  bool refuse_jobs(bool refuse);
  // Ends the scheduler: lp then finds none.
  void stop();

  static constexpr char kQueue[] = "office";

 private:
  bool wait_until_idle();
  std::string command(const std::string& line, int* status = nullptr);

  std::filesystem::path dir_;
  std::string failure_;
  std::string saved_server_;
  bool had_server_ = false;
  pid_t pid_ = 0;
};

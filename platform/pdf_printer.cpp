/*
 * Collects what is printed on a handle and turns it into a PDF when that handle closes.
 * pdf_printer_open supplies an in-memory file, then pdf_printer_bound records a job for the handle
 * and registers finish_job as its close hook. Page settings reach only a job already bound. At the
 * close, finish_job reads the bytes back, renders them and saves the result.
 */
#include "platform/pdf_printer.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/dos_files.h"
#include "platform/pdf_pages.h"
#include "platform/report_file.h"

namespace {

struct PdfJob {
  std::string pattern;
  std::string title;
  int page_length = 0;
  bool compressed = false;
  bool abandoned = false;
};

std::map<int, PdfJob> jobs;
std::string last_saved;

int read_spool(int fd, std::string* bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    // Reading at an explicit offset ignores the file position, which writing has left at the end.
    ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 before the size from fstat is reached counts as EIO.
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int finish_job(int handle, int fd) {
  auto found = jobs.find(handle);
  if (found == jobs.end()) return 0;
  PdfJob job = std::move(found->second);
  // Removed before anything can fail, so no outcome leaves a stale job on the handle.
  jobs.erase(found);
  last_saved.clear();
  if (job.abandoned) return 0;
  std::string bytes;
  if (read_spool(fd, &bytes) != 0) return EIO;
  std::string pdf;
  int e = render_printer_pdf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             job.page_length, job.compressed, job.title, &pdf);
  // Nothing printed puts nothing on paper.
  if (e == ENODATA) return 0;
  if (e != 0) return EIO;
  bytes.clear();
  bytes.shrink_to_fit();
  return report_file_save(job.pattern, pdf, &last_saved) == 0 ? 0 : EIO;
}

}  // namespace

int pdf_printer_open(const std::string& pattern, int* fd) {
  *fd = -1;
  last_saved.clear();
  int e = report_file_check_folder(pattern);
  if (e != 0) return e;
  report_file_remove_stale(pattern);
  *fd = memfd_create("vnpdf", MFD_CLOEXEC);
  return *fd < 0 ? errno : 0;
}

void pdf_printer_bound(int handle, const std::string& pattern, const std::string& title) {
  PdfJob& job = jobs[handle];
  // Clears what an earlier job on the same handle number may have left, including its abandoned
  // flag.
  job = {};
  job.pattern = pattern;
  job.title = title;
  dos_set_close_hook(handle, finish_job);
}

void pdf_printer_set_page(int handle, int page_length, bool compressed) {
  auto found = jobs.find(handle);
  if (found == jobs.end()) return;
  found->second.page_length = page_length;
  found->second.compressed = compressed;
}

const std::string& pdf_printer_last_saved() { return last_saved; }

void pdf_printer_abandon_jobs() {
  for (auto& [handle, job] : jobs) job.abandoned = true;
}

#include "mapped_file.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>

#include <sys/mman.h>
#include <unistd.h>

namespace dosfile {

MappedFile::~MappedFile() { unmap(); }

void MappedFile::unmap() {
  if (pages_ != nullptr) munmap(pages_, pages_size_);
  pages_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

bool MappedFile::map(int fd, off_t offset, std::size_t size) {
  unmap();
  const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
  const off_t from = offset - offset % page;
  const std::size_t length = size + static_cast<std::size_t>(offset - from);
  // The pages are mapped as the look first touches them: a fault maps the
  // cached pages around it too, a few dozen faults for a stretch of
  // megabytes, which costs less than populating every page of the stretch
  // one by one at the map.
  void* at = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, from);
  if (at == MAP_FAILED) return false;
  // A stretch whose first page is not in the page cache is read in by the
  // look's faults, in 4 KiB pages unless huge pages are asked for: then
  // in pieces of up to 2 MiB, which this and every later mapping of them
  // map a page-directory entry at a time (a run over a user file of
  // 10,000 records held in 4 KiB pages took 1.14 ms, in 2 MiB pages
  // 0.78 ms). Asked only then: on a cached stretch the request changes
  // nothing and costs about 8 us, the residency check about 1.
  unsigned char resident = 0;
  if (mincore(at, 1, &resident) == 0 && (resident & 1) == 0) madvise(at, length, MADV_HUGEPAGE);
  pages_ = at;
  pages_size_ = length;
  data_ = static_cast<const unsigned char*>(at) + (offset - from);
  size_ = size;
  return true;
}

namespace {

// The look under way on this thread: where the handler jumps to, and the
// bytes whose SIGBUS it takes. SIGBUS from a touch of a page is delivered
// to the thread that touched it, so each thread's looks are its own.
thread_local sigjmp_buf* volatile jump_to = nullptr;
thread_local const unsigned char* volatile guarded_from = nullptr;
thread_local volatile std::size_t guarded_size = 0;
struct sigaction before_guard;
struct sigaction guard;

// Whether the SIGBUS was raised by the touch of an instruction, which then
// runs again when the handler returns, and si_addr is the address touched.
// One sent by a program (kill, raise) holds no address and is not raised
// again by returning.
bool raised_by_a_touch(const siginfo_t* info) {
  switch (info->si_code) {
    case BUS_ADRALN:
    case BUS_ADRERR:
    case BUS_OBJERR:
    case BUS_MCEERR_AR:
      return true;
    default:
      return false;
  }
}

void on_bus_error(int, siginfo_t* info, void*) {
  const bool touch = raised_by_a_touch(info);
  const auto* at = static_cast<const unsigned char*>(info->si_addr);
  if (touch && jump_to != nullptr && at >= guarded_from && at < guarded_from + guarded_size)
    siglongjmp(*jump_to, 1);
  // Not a guarded look's: it is taken under the action there was before
  // the guard, which ends the program as it would have. A touch is taken
  // so when its instruction runs again; a sent signal is sent again (it
  // is not blocked here), and where the action before lets the program
  // go on, the guard goes back in place.
  sigaction(SIGBUS, &before_guard, nullptr);
  if (touch) return;
  raise(SIGBUS);
  sigaction(SIGBUS, &guard, nullptr);
}

// The handler stays in place from the first look on, so that a look costs
// no system call. SA_NODEFER leaves SIGBUS unblocked in the handler, so
// the jump out of it needs no signal mask restored.
bool install_handler() {
  guard.sa_sigaction = on_bus_error;
  guard.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&guard.sa_mask);
  return sigaction(SIGBUS, &guard, &before_guard) == 0;
}

// A touch of a missing page with SIGBUS blocked ends the program whatever
// the handler, and a thread may hold it blocked (its parent's mask, kept
// across exec): each thread unblocks it at its first look.
bool unblock_on_this_thread() {
  sigset_t bus;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  return pthread_sigmask(SIG_UNBLOCK, &bus, nullptr) == 0;
}

}  // namespace

bool guarded(const void* from, std::size_t size, Look look, void* context) {
  static const bool installed = install_handler();
  thread_local const bool unblocked = unblock_on_this_thread();
  if (!installed || !unblocked) return false;
  // A look may run inside another's: the outer one is guarded again after.
  sigjmp_buf* const outer_jump = jump_to;
  const unsigned char* const outer_from = guarded_from;
  const std::size_t outer_size = guarded_size;
  sigjmp_buf jump;
  const bool cut_short = sigsetjmp(jump, 0) != 0;
  if (!cut_short) {
    guarded_from = static_cast<const unsigned char*>(from);
    guarded_size = size;
    jump_to = &jump;
    look(context);
  }
  jump_to = outer_jump;
  guarded_from = outer_from;
  guarded_size = outer_size;
  if (cut_short) errno = EIO;
  return !cut_short;
}

}  // namespace dosfile

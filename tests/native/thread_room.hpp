// Takes from the process the room another thread needs: its address space is limited to
// what it maps now and a little more, enough for small allocations but not for a new
// thread's stack. Nothing gives the room back, so call it only in a child of the test,
// such as the statement of a death test.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#include "sanitizers.hpp"

namespace tessaly::test {

// Under AddressSanitizer a limit on the address space limits the sanitizer first.
inline constexpr bool kThreadRoomCanBeTaken = !kUnderAddressSanitizer;

inline bool leave_no_room_for_threads() {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  if (pages == 0) return false;
  const auto mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  // glibc maps 8 MiB for a thread's stack (2 MiB with an unlimited stack size).
  const rlimit limit{mapped + 1024 * 1024, mapped + 1024 * 1024};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace tessaly::test

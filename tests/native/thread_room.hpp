// Takes from the process the room another thread needs: its address space is limited to
// what it maps now and a little more, enough for small allocations but not for a new
// thread's stack. Call it only in a child of the test, such as the statement of a death
// test; give_room_back() lifts the limit again.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#include "sanitizers.hpp"

namespace tessaly::test {

// Under AddressSanitizer a limit on the address space limits the sanitizer first.
inline constexpr bool kThreadRoomCanBeTaken = !kUnderAddressSanitizer;

// The address-space limit the process had before leave_no_room_for_threads().
inline rlimit& room_before() {
  static rlimit before{};
  return before;
}

inline bool leave_no_room_for_threads() {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  if (pages == 0 || getrlimit(RLIMIT_AS, &room_before()) != 0) return false;
  const auto mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  // glibc maps 8 MiB for a thread's stack (2 MiB with an unlimited stack size). Only the
  // soft limit is lowered, so that it can be raised again.
  const rlimit limit{mapped + 1024 * 1024, room_before().rlim_max};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

inline bool give_room_back() { return setrlimit(RLIMIT_AS, &room_before()) == 0; }

}  // namespace tessaly::test

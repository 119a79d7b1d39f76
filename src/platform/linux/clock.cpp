/*
 * Wall-clock milliseconds since the epoch, truncated; 0 when the clock cannot be read or reads
 * before it.
 */
#include <ctime>

#include "platform/platform.hpp"

namespace tessaly::platform {

std::uint64_t now_millis() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace tessaly::platform

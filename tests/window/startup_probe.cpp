// The program's start-up with one change: the command handler notes when the first page
// call reaches it (CLOCK_REALTIME, nanoseconds, on standard output) before handing every
// call to invoke_handler. Used by measure.sh; the program itself has no such switch.
#include <time.h>

#include <cstdio>

#include "app/startup.hpp"
#include "lib/dispatch.hpp"

int main() {
  auto seams = tessaly::default_startup_seams();
  seams.handler = [](tessaly::shell::PageCall&& call) {
    static bool first = true;
    if (first) {
      first = false;
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      std::printf("FIRST_CALL %lld %s\n", now.tv_sec * 1000000000LL + now.tv_nsec,
                  call.command.c_str());
      std::fflush(stdout);
    }
    return tessaly::invoke_handler(std::move(call));
  };
  return tessaly::start_routine([&] { tessaly::run(seams); });
}

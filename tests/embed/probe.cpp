// Uses the controller library from outside its build: one listing line parsed as a scan
// parses it.
#include <cstdio>

#include "lib/scan.hpp"

int main() {
  const auto controller = tessaly::parse_pnp_line(
      "Xbox Wireless Controller\tUSB\\VID_045E&PID_0B12\\303132333435363738394142");
  if (!controller) return 1;
  std::printf("%s|%s\n", controller->model.c_str(), controller->serial.c_str());
  return 0;
}

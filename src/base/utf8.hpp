// Lossy UTF-8: the one decoder for bytes that must become text whatever they hold
// (device query output, request paths). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::base {

// Invalid UTF-8 sequences replaced by U+FFFD, one per maximal invalid subpart.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tessaly::base

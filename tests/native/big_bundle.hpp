// A large bundle of root certificates that no look-up of the process has used yet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/warranty_lookup.hpp"

namespace tessaly::test {

// About `size` bytes: the built-in roots over and over (a store keeps one of each), then
// `tail`. `tag` makes it new.
inline std::string big_new_bundle(std::string_view tag, std::size_t size,
                                  std::string_view tail = {}) {
  const std::string roots = default_warranty_endpoint().ca_bundle_pem;
  std::string bundle = "# " + std::string(tag) + "\n";
  bundle.reserve(size + roots.size() + tail.size());
  while (bundle.size() < size) bundle += roots + "\n";
  return bundle += tail;
}

}  // namespace tessaly::test

#include "shell/builder.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tessaly::shell {

Builder::Builder(Backend backend) : backend_(std::move(backend)) {}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

std::string Builder::run(AppContext context) && {
  App app(std::move(context), std::move(plugins_), std::move(handler_));
  auto ran = backend_ ? backend_(app) : std::unexpected(std::string("no web view backend"));
  if (!ran) return std::move(ran.error());
  // Tasks may still be running on the runtime's threads; they end with the process
  // rather than race its teardown.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace tessaly::shell

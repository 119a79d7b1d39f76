// The link-opening plug-in ("plugin:opener|…"): opens addresses with the system's handler.
//
// Its command "open_url" takes {"url": text} and opens the address when it matches the
// plug-in scope that the access authority granted (patterns such as {"url": "https://*"},
// '*' matching any run of characters) and no deny pattern. With links taken over, the
// plug-in also adds a script to every page that hands link clicks meant for a new window
// ("_blank" target, or Ctrl or Shift held) to "open_url" instead of the web view.
//
// Opening goes through an opener seam, so tests see what would have been launched.
// Thread-safety: used on the UI thread only.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.hpp"

namespace tessaly::shell {

// Launches the system's handler for `url`; the error text when none could be launched.
using UrlOpener = std::function<std::expected<void, std::string>(std::string_view url)>;

inline constexpr std::string_view opener_plugin_name = "opener";

// The click script that takes link clicks over (embedded from opener_click.js).
std::string_view opener_click_script();

// Whether `text` matches `pattern`, where '*' stands for any run of characters
// (none included) and every other character for itself.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether `url` may be opened under `scope`: some allow entry's "url" pattern matches and
// no deny entry's does.
bool url_in_scope(const ScopeLists& scope, std::string_view url);

class OpenerPlugin final : public Plugin {
 public:
  OpenerPlugin(bool take_over_links, UrlOpener opener);

  std::string_view name() const override { return opener_plugin_name; }
  std::vector<std::string> page_scripts() const override;
  bool handle(std::string_view command, const CallBody& body, const AccessGrant& grant,
              Responder& responder) override;

 private:
  bool take_over_links_;
  UrlOpener opener_;
};

// The text "open_url" answers for an address outside its scope.
std::string url_not_in_scope_text(std::string_view url);

}  // namespace tessaly::shell

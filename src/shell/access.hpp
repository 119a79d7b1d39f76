// The access authority: decides whether a page may call a shell plug-in command.
// Thread-safety: read-only after construction.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::shell {

// Where a call comes from: the application's own pages, or a remote URL.
struct CallOrigin {
  bool local = true;
  std::string url;  // when remote
};

struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// What a plug-in command receives when the call goes ahead.
struct AccessGrant {
  ScopeLists plugin_scope;
};

class AccessAuthority;  // defined by the access tables

// Decision for one command call: the grant, or the refusal text
// "Command {name} not allowed by ACL". Commands of the program itself are only checked
// for remote callers.
std::expected<AccessGrant, std::string> check_access(const AccessAuthority& authority,
                                                     std::string_view command,
                                                     std::string_view window_label,
                                                     std::string_view webview_label,
                                                     const CallOrigin& origin);

}  // namespace tessaly::shell

// A shell plug-in: a named group of commands that the page reaches as
// "plugin:<name>|<command>", and scripts that the shell adds to every page.
//
// The shell checks every plug-in call against the access authority before the plug-in
// sees it, and hands over the grant (with the plug-in's scope) that allowed it.
//
// Thread-safety: handle() is called on the UI thread only; page_scripts() is read once,
// before the window exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/access.hpp"
#include "shell/page_call.hpp"

namespace tessaly::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The <name> of "plugin:<name>|<command>".
  virtual std::string_view name() const = 0;

  // Scripts run in the top frame of every page, before the page's own scripts.
  virtual std::vector<std::string> page_scripts() const { return {}; }

  // One allowed call of `command`. Returns false, leaving `responder` untouched, when
  // this plug-in does not implement the command; otherwise it answers through
  // `responder` (now or later, after moving it).
  virtual bool handle(std::string_view command, const CallBody& body, const AccessGrant& grant,
                      Responder& responder) = 0;
};

}  // namespace tessaly::shell

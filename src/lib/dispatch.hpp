// invoke_handler: the native end of the page's command bridge. It takes the program's
// three commands and leaves every other name to the shell.
#pragma once

#include "shell/page_call.hpp"

namespace tessaly {

// Called by the shell on its UI thread, once per page call. "scan_controllers" is answered
// before it returns; the two others are answered later by their tasks.
bool invoke_handler(shell::PageCall&& call);

}  // namespace tessaly

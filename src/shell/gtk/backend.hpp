// The WebKitGTK backend of the shell: one GTK 3 window per application with a WebKitGTK
// 4.1 web view showing the application's pages from its asset provider.
//
// This header includes no GTK or WebKit header, so start-up code can name the backend
// without depending on the toolkit.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/builder.hpp"

namespace tessaly::shell::gtk {

// Creates the window "main" from the context's first window record, serves the pages
// under the application's origin, runs the script bridge and the GTK main loop on the
// calling thread (from then on the UI thread) until the window is closed.
// REQUIRES: called once per process, on the thread that is to become the UI thread.
std::expected<void, std::string> run_app(App& app);

// A builder with this backend and the shell's defaults.
Builder default_builder();

// Opens `url` with the desktop's default handler for its scheme.
std::expected<void, std::string> open_with_system_handler(std::string_view url);

// The scripts of the bridge (embedded from bridge.js and bridge_world.js).
std::string_view bridge_page_script();
std::string_view bridge_world_script();

}  // namespace tessaly::shell::gtk

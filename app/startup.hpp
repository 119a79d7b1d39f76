// Start-up: from the process entry to the running shell.
//
// run() configures the shell (the link-opening plug-in, invoke_handler), builds the
// application context on a thread of its own with an 8 MiB stack, waits for it and hands
// it to the shell, whose event loop then ends the process: exit code 0 after the window
// closes. Each of the three start-up failures writes its report to standard error and
// ends the process with exit code 101:
//   - the context thread cannot be created;
//   - building the context fails (the context thread's report, then one line of run's);
//   - the shell cannot build or run the application.
// A normal run writes nothing to standard error.
//
// The seams let tests replace what run() calls; the program itself always runs with
// default_startup_seams(). They are where the program is put together: the controller
// library, the GTK backend and the embedded page meet here, so none of them needs another.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string_view>

#include "shell/asset_table.hpp"
#include "shell/builder.hpp"
#include "shell/context.hpp"
#include "shell/opener.hpp"

namespace tessaly {

// The context thread's name: a fixed 32-byte text.
inline constexpr std::string_view context_thread_name = "shell: creates generated context";
static_assert(context_thread_name.size() == 32);
inline constexpr std::size_t context_thread_stack_size = 0x800000;  // 8 MiB

struct StartupSeams {
  // The shell builder with its defaults.
  std::function<shell::Builder()> make_builder;
  // The command handler: invoke_handler.
  shell::CommandHandler handler;
  // Opens a URL with the system's handler (the link-opening plug-in's seam).
  shell::UrlOpener opener;
  // The compiled-in asset table value.
  std::function<shell::AssetTable()> asset_table;
  // Builds the context on the context thread; an exception is that thread's fatal error.
  std::function<shell::AppContext(const shell::AssetTable&)> build_context;
  // Creates a thread with the given attributes, as pthread_create does (0 or an errno).
  std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)> create_thread;
};

StartupSeams default_startup_seams();

// Does not return: the process ends with 0 after the window closes, or with 101.
[[noreturn]] void run(const StartupSeams& seams);
[[noreturn]] void run();

// Calls run().
void app_main();

// The start routine: runs `main_routine` on this thread, the main thread; 0 when it
// returns, and when a fatal error escapes it, that error's report on standard error and 101.
int start_routine(const std::function<void()>& main_routine);

// The executable's entry: start_routine(app_main). The arguments are not looked at.
int process_entry(int argc, char** argv);

}  // namespace tessaly

/*
 * Runs start-up: start_routine calls app_main, which runs the shell with the default seams. Any
 * exception that escapes becomes a "main" thread report and exit code 101. run() configures the
 * builder, then builds the context on a separate thread and joins it before handing the context to
 * the shell. The thread and the caller share a ContextJob on the caller's stack. If the builder
 * fails, the thread leaves the job's context empty, and the caller ends the process itself.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/context.hpp"
#include "app/embedded_assets.hpp"
#include "lib/dispatch.hpp"
#include "platform/platform.hpp"
#include "shell/gtk/backend.hpp"

namespace tessaly {

namespace {

// A failure that ends start-up; process_entry reports it for the main thread.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Formats the line "fatal error in thread '<thread>': <message>" and writes it with a single
// fwrite. It then flushes so the report appears even if the process ends right after.
void report_fatal(std::string_view thread, std::string_view message) {
  std::string line = "fatal error in thread '";
  line += thread;
  line += "': ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The thread writes context, and the caller reads it only after pthread_join has returned. That
// join is the only synchronisation between the two.
struct ContextJob {
  const StartupSeams* seams;
  shell::AssetTable table;
  std::optional<shell::AppContext> context;
};

void* build_context_on_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  // The system's thread names hold 15 bytes; reports carry the full name.
  const std::string short_name(context_thread_name.substr(0, 15));
  // The name is cut to 15 bytes because the system limit is 16 including the terminating NUL. The
  // call's result is ignored, so a failure to set the name does not stop the build.
  pthread_setname_np(pthread_self(), short_name.c_str());
  try {
    // If build_context throws, context stays empty, and the caller detects the failure that way.
    job->context.emplace(job->seams->build_context(job->table));
  } catch (const std::exception& error) {
    report_fatal(context_thread_name, error.what());
  } catch (...) {
    report_fatal(context_thread_name, "the context builder failed");
  }
  return nullptr;
}

// Builds the context on a thread with an explicit 8 MiB stack, whatever the main thread
// has, and joins it.
shell::AppContext build_context(const StartupSeams& seams, shell::AssetTable table) {
  ContextJob job{&seams, std::move(table), std::nullopt};
  pthread_attr_t attr;
  // Each step runs only if the earlier ones succeeded, and the first nonzero error code is kept.
  // The attribute object is destroyed once it has been initialised, whether or not the thread was
  // created. Join is called only for a thread that was actually created.
  int error = pthread_attr_init(&attr);
  if (error == 0) {
    error = pthread_attr_setstacksize(&attr, context_thread_stack_size);
    pthread_t thread{};
    if (error == 0) error = seams.create_thread(&thread, &attr, build_context_on_thread, &job);
    pthread_attr_destroy(&attr);
    if (error == 0) error = pthread_join(thread, nullptr);
  }
  if (error != 0) {
    throw FatalError("unable to create thread with 8MiB stack: " + platform::os_error_text(error));
  }
  // This is reached when the thread ran but the builder failed, and the thread has already written
  // its own report. _Exit ends the process with 101 at once, without running destructors or atexit
  // handlers. Because no exception is thrown here, start_routine writes no "main" report on top.
  if (!job.context) {
    static constexpr std::string_view line =
        "the shell's generated application context failed during its creation\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

StartupSeams default_startup_seams() {
  return StartupSeams{
      .make_builder = shell::gtk::default_builder,
      .handler = invoke_handler,
      .opener = shell::gtk::open_with_system_handler,
      .asset_table = embedded_asset_table,
      .build_context = [](const shell::AssetTable& table) { return build_app_context_shim(table); },
      .create_thread = pthread_create,
  };
}

// The plug-in and handler are registered on the builder before the context is built, which can
// take long or end the process. take_over_links is set to true.
void run(const StartupSeams& seams) {
  shell::Builder builder = seams.make_builder();
  builder.plugin(std::make_unique<shell::OpenerPlugin>(/*take_over_links=*/true, seams.opener));
  builder.invoke_handler(seams.handler);
  shell::AppContext context = build_context(seams, seams.asset_table());
  // Because run never returns, a return from the shell's run can only mean failure. Its text is
  // rethrown as a FatalError, which start_routine reports with 101.
  const std::string failure = std::move(builder).run(std::move(context));
  throw FatalError("error while running the shell application: " + failure);
}

void run() { run(default_startup_seams()); }

void app_main() { run(); }

// Any exception, whether a std::exception or not, gives exit code 101 after one "main" report. A
// normal return gives 0.
int start_routine(const std::function<void()>& main_routine) {
  try {
    main_routine();
  } catch (const std::exception& error) {
    report_fatal("main", error.what());
    return 101;
  } catch (...) {
    report_fatal("main", "start-up failed");
    return 101;
  }
  return 0;
}

int process_entry(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return start_routine(app_main);
}

}  // namespace tessaly

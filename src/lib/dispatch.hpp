// invoke_handler: the native end of the page's command bridge. It takes the program's
// three commands and leaves every other name to the shell.
//
// Names are compared byte for byte. "scan_controllers" runs on the calling thread and is
// answered before the handler returns; "test_controller_vibration" and "lookup_warranty"
// move their responder (the lookup: the whole call) into a task and are answered by it.
// A call that is not taken is left untouched and unanswered, for the shell to refuse.
//
// Thread-safety: stateless; the shell calls it on its UI thread.
#pragma once

#include "lib/vibration.hpp"
#include "lib/warranty_lookup.hpp"
#include "platform/platform.hpp"
#include "shell/page_call.hpp"
#include "shell/runtime.hpp"

namespace tessaly {

// What the commands run against. The program uses the machine's own (invoke_handler);
// tests pass fakes.
struct Commands {
  platform::DeviceQuery& device_query;
  SlotsFactory make_slots;
  WarrantyEndpoint warranty_endpoint;
  shell::Runtime& runtime;
};

// true when the call was taken; it is then answered exactly once. On false the call has
// not been moved from.
bool dispatch_call(shell::PageCall&& call, const Commands& commands);

// Called by the shell on its UI thread, once per page call. "scan_controllers" is answered
// before it returns; the two others are answered later by their tasks.
bool invoke_handler(shell::PageCall&& call);

}  // namespace tessaly

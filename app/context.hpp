// The application context of this program: its configuration, package information, default
// window icon, access tables and page files, all compiled in.
#pragma once

#include <string_view>

#include "shell/asset_table.hpp"
#include "shell/context.hpp"

namespace tessaly {

// The two texts the builder parses. Parameters only so that a test can hand it a bad one;
// the program always uses default_context_texts().
struct ContextTexts {
  std::string_view version;
  std::string_view dev_url;
};
ContextTexts default_context_texts();

// Builds the context; the table value is copied into the context's asset provider.
// A version or development address that does not parse throws std::runtime_error with the
// parse error: a fatal error of the context thread, which start-up reports.
shell::AppContext build_app_context(const shell::AssetTable& asset_table);
shell::AppContext build_app_context(const shell::AssetTable& asset_table,
                                    const ContextTexts& texts);

// The context thread's call: build_app_context with the same argument, result unchanged.
shell::AppContext build_app_context_shim(const shell::AssetTable& asset_table);

}  // namespace tessaly

// The page's files as compiled into this executable. The definition is generated at build
// time from the page build's output (target tessaly_assets).
#pragma once

#include "shell/asset_table.hpp"

namespace tessaly {

// The table value: references to constant data only, nothing computed.
shell::AssetTable embedded_asset_table();

}  // namespace tessaly

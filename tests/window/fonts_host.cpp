// A test program: the real shell (WebKitGTK backend, bridge, access check) showing the
// web-font test page from its own asset table; the page talks only to the test's loopback
// stylesheet server.
//
//   fonts_host [page]   shows "index.html", or the page given (a path with an optional query)
#include <cstdio>
#include <string>

#include "app/context.hpp"
#include "shell/gtk/backend.hpp"

namespace tessaly::test {
shell::AssetTable fonts_host_asset_table();
}

int main(int argc, char** argv) {
  auto context = tessaly::build_app_context(tessaly::test::fonts_host_asset_table());
  context.config.app.windows.at(0).title = "Tessaly fonts host";
  if (argc > 1) context.config.app.windows.at(0).url = argv[1];
  const std::string failure = tessaly::shell::gtk::default_builder().run(std::move(context));
  std::fprintf(stderr, "fonts host: %s\n", failure.c_str());
  return 101;
}

# The WebKitGTK backend of the shell, and the scripts it injects into the page.
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

file(GLOB TESSALY_GTK_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/gtk/*.cpp)
add_library(tessaly_gtk STATIC ${TESSALY_GTK_SOURCES})
target_link_libraries(tessaly_gtk PUBLIC tessaly_core PkgConfig::WEBKITGTK)
tessaly_embed_script(tessaly_gtk ${PROJECT_SOURCE_DIR}/src/shell/gtk/bridge.js
                     tessaly::shell::gtk bridge_page_script)
tessaly_embed_script(tessaly_gtk ${PROJECT_SOURCE_DIR}/src/shell/gtk/bridge_world.js
                     tessaly::shell::gtk bridge_world_script)

# The WebKitGTK backend of the shell and the executable `tessaly`.
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

set(TESSALY_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# Scripts that the shell injects are kept as .js files and compiled in as text.
function(tessaly_embed_script target input namespace function)
  set(output ${TESSALY_GENERATED_DIR}/${function}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${namespace}
            -DFUNCTION=${function} -P ${CMAKE_SOURCE_DIR}/src/shell/gtk/embed_text.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/src/shell/gtk/embed_text.cmake
    COMMENT "Embedding ${function}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

tessaly_embed_script(tessaly_core ${CMAKE_SOURCE_DIR}/src/shell/opener_click.js
                     tessaly::shell opener_click_script)

file(GLOB TESSALY_GTK_SOURCES CONFIGURE_DEPENDS src/shell/gtk/*.cpp)
add_library(tessaly_gtk STATIC ${TESSALY_GTK_SOURCES})
target_link_libraries(tessaly_gtk PUBLIC tessaly_core PkgConfig::WEBKITGTK)
tessaly_embed_script(tessaly_gtk ${CMAKE_SOURCE_DIR}/src/shell/gtk/bridge.js
                     tessaly::shell::gtk bridge_page_script)
tessaly_embed_script(tessaly_gtk ${CMAKE_SOURCE_DIR}/src/shell/gtk/bridge_world.js
                     tessaly::shell::gtk bridge_world_script)

# Start-up (in tessaly_core) names the backend and the generated asset table, which both
# need tessaly_core in turn: link the three as one group.
set(TESSALY_APP_LIBRARIES
    "$<LINK_GROUP:RESCAN,tessaly_core,tessaly_gtk,$<TARGET_NAME_IF_EXISTS:tessaly_assets>>")

add_executable(tessaly src/main.cpp)
target_link_libraries(tessaly PRIVATE ${TESSALY_APP_LIBRARIES})
set_target_properties(tessaly PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

foreach(test startup_test shell_gtk_test)
  if(TARGET ${test})
    target_link_libraries(${test} PRIVATE ${TESSALY_APP_LIBRARIES})
  endif()
endforeach()

# The real-window tests (Xvfb): the program itself, and a host that shows a test page
# through the same shell.
add_executable(shell_host tests/window/shell_host.cpp)
target_link_libraries(shell_host PRIVATE ${TESSALY_APP_LIBRARIES})
file(GLOB TESSALY_SHELL_HOST_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/window/bridge/*)
tessaly_asset_table(shell_host ${CMAKE_SOURCE_DIR}/tests/fixtures/window/bridge
  ${TESSALY_GENERATED_DIR}/shell_host_assets.cpp
  tessaly::test::shell_host_asset_table app/embedded_assets.hpp
  ${TESSALY_SHELL_HOST_PAGE})

find_program(TESSALY_XVFB_RUN xvfb-run)
if(TESSALY_XVFB_RUN)
  set(TESSALY_XVFB ${TESSALY_XVFB_RUN} -a -s "-screen 0 1600x1200x24")
  set(TESSALY_WINDOW_TESTS ${CMAKE_SOURCE_DIR}/tests/window)
  set(TESSALY_WINDOW_WORK ${CMAKE_BINARY_DIR}/window-tests)
  add_test(NAME window_main
           COMMAND ${TESSALY_XVFB} bash ${TESSALY_WINDOW_TESTS}/window_test.sh
                   $<TARGET_FILE:tessaly> ${TESSALY_WINDOW_WORK}/main)
  add_test(NAME window_bridge
           COMMAND ${TESSALY_XVFB} bash ${TESSALY_WINDOW_TESTS}/bridge_test.sh
                   $<TARGET_FILE:shell_host> ${TESSALY_WINDOW_WORK}/bridge)
  add_test(NAME window_navigation
           COMMAND ${TESSALY_XVFB} bash ${TESSALY_WINDOW_TESTS}/navigation_test.sh
                   $<TARGET_FILE:shell_host> ${TESSALY_WINDOW_WORK}/navigation)
  add_test(NAME window_usb_scan
           COMMAND ${TESSALY_XVFB} bash ${TESSALY_WINDOW_TESTS}/usb_scan_test.sh
                   $<TARGET_FILE:tessaly> $<TARGET_FILE:shell_host> ${TESSALY_WINDOW_WORK}/usb)
  add_test(NAME window_no_display
           COMMAND bash ${TESSALY_WINDOW_TESTS}/no_display_test.sh $<TARGET_FILE:tessaly>)
  set_tests_properties(window_main window_bridge window_navigation window_usb_scan PROPERTIES
                       TIMEOUT 300 RESOURCE_LOCK tessaly_window SKIP_RETURN_CODE 77)
endif()

# Start-up figures (not a test): tests/window/measure.sh <startup_probe> [runs].
add_executable(startup_probe EXCLUDE_FROM_ALL tests/window/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE ${TESSALY_APP_LIBRARIES})

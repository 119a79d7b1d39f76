# The WebKitGTK backend of the shell, and the scripts the shell injects.
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

# Scripts that the shell injects are kept as .js files and compiled in as text.
function(tessaly_embed_script target input namespace function)
  set(output ${TESSALY_GENERATED_DIR}/${function}.cpp)
  set(script ${PROJECT_SOURCE_DIR}/src/shell/gtk/embed_text.cmake)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${namespace}
            -DFUNCTION=${function} -P ${script}
    DEPENDS ${input} ${script}
    COMMENT "Embedding ${function}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

tessaly_embed_script(tessaly_core ${PROJECT_SOURCE_DIR}/src/shell/opener_click.js
                     tessaly::shell opener_click_script)

file(GLOB TESSALY_GTK_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/gtk/*.cpp)
add_library(tessaly_gtk STATIC ${TESSALY_GTK_SOURCES})
target_link_libraries(tessaly_gtk PUBLIC tessaly_core PkgConfig::WEBKITGTK)
tessaly_embed_script(tessaly_gtk ${PROJECT_SOURCE_DIR}/src/shell/gtk/bridge.js
                     tessaly::shell::gtk bridge_page_script)
tessaly_embed_script(tessaly_gtk ${PROJECT_SOURCE_DIR}/src/shell/gtk/bridge_world.js
                     tessaly::shell::gtk bridge_world_script)

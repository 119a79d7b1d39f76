# The texts the controller library compiles in, generated at build time into a small
# library of their own (tessaly_core_texts), so that tessaly_core holds no generated file:
# the warranty look-up's root certificates and the link-click script of the shell's link
# plug-in. Also the helper that compiles a script in as text, which the GTK backend uses.
#
# Run as a script (cmake -P) this file writes the generated certificate source instead.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${BUNDLE}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Break the initializer into lines so the compiler and editors cope.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
       "// Generated at build time from ${BUNDLE}; do not edit.\n"
       "#include <cstddef>\n"
       "namespace tessaly {\n"
       "extern const char kBuiltinRootCertificates[];\n"
       "extern const std::size_t kBuiltinRootCertificatesSize;\n"
       "const char kBuiltinRootCertificates[] = {\n${bytes}0};\n"
       "const std::size_t kBuiltinRootCertificatesSize = ${size};\n"
       "}  // namespace tessaly\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

add_library(tessaly_core_texts STATIC)
target_link_libraries(tessaly_core PRIVATE tessaly_core_texts)

# The root certificates of the build machine's bundle.
set(TESSALY_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH
    "PEM bundle of root certificates built into the program for the warranty service")
if(NOT EXISTS ${TESSALY_CA_BUNDLE})
  message(FATAL_ERROR "No root certificate bundle at ${TESSALY_CA_BUNDLE} (Debian: ca-certificates)")
endif()
set(TESSALY_CA_SOURCE ${TESSALY_GENERATED_DIR}/builtin_root_certificates.cpp)
add_custom_command(
  OUTPUT ${TESSALY_CA_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSALY_GENERATED_DIR}
  COMMAND ${CMAKE_COMMAND} -DBUNDLE=${TESSALY_CA_BUNDLE} -DOUTPUT=${TESSALY_CA_SOURCE}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${TESSALY_CA_BUNDLE} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the root certificates"
  VERBATIM)
target_sources(tessaly_core_texts PRIVATE ${TESSALY_CA_SOURCE})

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

tessaly_embed_script(tessaly_core_texts ${PROJECT_SOURCE_DIR}/src/shell/opener_click.js
                     tessaly::shell opener_click_script)

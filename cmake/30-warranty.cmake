# The warranty look-up's root certificates, built into the controller library (the test
# servers and the reader's fuzz run are in tests/).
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
target_sources(tessaly_core PRIVATE ${TESSALY_CA_SOURCE})

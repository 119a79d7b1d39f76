# The warranty look-up: the root certificates built into the executable, the test servers
# (a TLS stand-in of the service, also as a program), the reader's fuzz run.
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
set(TESSALY_CA_SOURCE ${CMAKE_BINARY_DIR}/generated/builtin_root_certificates.cpp)
add_custom_command(
  OUTPUT ${TESSALY_CA_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DBUNDLE=${TESSALY_CA_BUNDLE} -DOUTPUT=${TESSALY_CA_SOURCE}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${TESSALY_CA_BUNDLE} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the root certificates"
  VERBATIM)
target_sources(tessaly_core PRIVATE ${TESSALY_CA_SOURCE})

# Test servers: cpp-httplib over OpenSSL on loopback, a CONNECT proxy, fresh certificates.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(warranty_support STATIC
            tests/support/warranty_certs.cpp tests/support/warranty_tls_server.cpp
            tests/support/warranty_service_double.cpp tests/support/warranty_connect_proxy.cpp)
target_include_directories(warranty_support PUBLIC tests/support)
target_link_libraries(warranty_support PUBLIC tessaly_core PkgConfig::HTTPLIB OpenSSL::SSL)

add_executable(warranty_service_double tests/support/warranty_service_double_main.cpp)
target_link_libraries(warranty_service_double PRIVATE warranty_support)

foreach(t warranty_lookup_test warranty_service_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE warranty_support)
  endif()
endforeach()
if(TARGET warranty_lookup_test)
  target_compile_definitions(warranty_lookup_test PRIVATE
      TESSALY_WARRANTY_HOST_FOR_TESTS="${TESSALY_WARRANTY_HOST}"
      TESSALY_CA_BUNDLE_FOR_TESTS="${TESSALY_CA_BUNDLE}")
endif()
# The benchmarks are defined after this file; link theirs once the whole build is read.
function(tessaly_warranty_link_bench)
  if(TARGET warranty_bench)
    target_link_libraries(warranty_bench PRIVATE warranty_support)
  endif()
endfunction()
cmake_language(DEFER CALL tessaly_warranty_link_bench)

# The reader under libFuzzer (clang only), run for a bounded time as a test. It also checks
# that every record it accepts comes back unchanged through the writer and the reader.
find_program(TESSALY_CLANGXX_FUZZ clang++-19 REQUIRED)
set(TESSALY_WARRANTY_FUZZER ${CMAKE_BINARY_DIR}/warranty_fuzz)
add_custom_command(
  OUTPUT ${TESSALY_WARRANTY_FUZZER}
  COMMAND ${TESSALY_CLANGXX_FUZZ} -std=c++23 -O1 -g -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR}/src
          ${CMAKE_SOURCE_DIR}/tests/fuzz/warranty_fuzz.cpp
          ${CMAKE_SOURCE_DIR}/src/lib/warranty_record.cpp -o ${TESSALY_WARRANTY_FUZZER}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/warranty_fuzz.cpp
          ${CMAKE_SOURCE_DIR}/src/lib/warranty_record.cpp
          ${CMAKE_SOURCE_DIR}/src/lib/warranty_record.hpp
  COMMENT "Building the warranty record fuzzer"
  VERBATIM)
add_custom_target(warranty_fuzz_build ALL DEPENDS ${TESSALY_WARRANTY_FUZZER})
add_test(NAME warranty_fuzz
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/warranty_fuzz.sh ${TESSALY_WARRANTY_FUZZER}
                 ${CMAKE_SOURCE_DIR}/tests/fuzz 30)
set_tests_properties(warranty_fuzz PROPERTIES TIMEOUT 300)

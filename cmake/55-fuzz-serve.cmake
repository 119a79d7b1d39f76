# The serving path's fuzz target: every request of the web view goes through it. Like the
# scan's, it is compiled by clang++-19 (libFuzzer) from the few sources it needs, against a
# table generated from the stand-in page, and run for a bounded time as a CTest test.
find_program(TESSALY_CLANGXX_19 clang++-19)
if(NOT TESSALY_CLANGXX_19)
  message(FATAL_ERROR "clang++-19 is missing (scripts/setup installs clang-19 and libclang-rt-19-dev)")
endif()
set(TESSALY_SERVE_FUZZ_TIME 30 CACHE STRING "Seconds the serving path fuzz test runs")

file(GLOB_RECURSE serve_fuzz_dist CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/assets/dist/*)
set(serve_fuzz_table ${CMAKE_BINARY_DIR}/fuzz/serve_fuzz_assets.cpp)
add_custom_command(
  OUTPUT ${serve_fuzz_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
  COMMAND tessaly_asset_gen ${CMAKE_SOURCE_DIR}/tests/fixtures/assets/dist ${serve_fuzz_table}
          tessaly::test::fixture_asset_table app/embedded_assets.hpp
  DEPENDS tessaly_asset_gen ${serve_fuzz_dist}
  COMMENT "Generating the serving fuzzer's asset table"
  VERBATIM)

set(serve_fuzz_sources
    ${CMAKE_SOURCE_DIR}/tests/fuzz/serve_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/src/shell/asset_server.cpp
    ${CMAKE_SOURCE_DIR}/src/shell/asset_table.cpp
    ${CMAKE_SOURCE_DIR}/src/shell/siphash.cpp
    ${CMAKE_SOURCE_DIR}/src/shell/utf8.cpp)
set(serve_fuzz_binary ${CMAKE_BINARY_DIR}/fuzz/serve_fuzzer)
add_custom_command(
  OUTPUT ${serve_fuzz_binary}
  COMMAND ${TESSALY_CLANGXX_19} -std=c++23 -g -O1 -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=all -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR}/src
          -I${CMAKE_SOURCE_DIR} ${serve_fuzz_sources} ${serve_fuzz_table} ${BROTLI_LDFLAGS}
          -o ${serve_fuzz_binary}
  DEPENDS ${serve_fuzz_sources} ${serve_fuzz_table}
          ${CMAKE_SOURCE_DIR}/src/shell/asset_server.hpp
          ${CMAKE_SOURCE_DIR}/src/shell/asset_table.hpp ${CMAKE_SOURCE_DIR}/src/shell/siphash.hpp
          ${CMAKE_SOURCE_DIR}/src/shell/utf8.hpp ${CMAKE_SOURCE_DIR}/app/embedded_assets.hpp
  COMMENT "Building the serving path fuzzer with clang++-19"
  VERBATIM)
add_custom_target(serve_fuzzer ALL DEPENDS ${serve_fuzz_binary})

add_test(NAME serve_fuzz
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/serve_fuzz.sh ${serve_fuzz_binary}
                 ${CMAKE_SOURCE_DIR}/tests/fuzz ${TESSALY_SERVE_FUZZ_TIME})
set_tests_properties(serve_fuzz PROPERTIES TIMEOUT 300)

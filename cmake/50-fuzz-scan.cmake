# The scan's fuzz target: libFuzzer needs clang (Debian's clang-19; scripts/setup installs
# it), so it is compiled on its own from the few sources it needs and run for a bounded
# time as a CTest test.
find_program(TESSALY_CLANGXX_19 clang++-19)
if(NOT TESSALY_CLANGXX_19)
  message(FATAL_ERROR "clang++-19 is missing (scripts/setup installs clang-19 and libclang-rt-19-dev)")
endif()
set(TESSALY_SCAN_FUZZ_TIME 30 CACHE STRING "Seconds the scan fuzz test runs")

set(scan_fuzz_sources
    ${CMAKE_SOURCE_DIR}/tests/fuzz/scan_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/scan.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/serial.cpp
    ${CMAKE_SOURCE_DIR}/src/shell/utf8.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/linux/clock.cpp)
set(scan_fuzz_binary ${CMAKE_BINARY_DIR}/fuzz/scan_fuzzer)
add_custom_command(
  OUTPUT ${scan_fuzz_binary}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
  COMMAND ${TESSALY_CLANGXX_19} -std=c++23 -g -O1 -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=all -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR}/src
          ${scan_fuzz_sources} -o ${scan_fuzz_binary}
  DEPENDS ${scan_fuzz_sources} ${CMAKE_SOURCE_DIR}/src/lib/scan.hpp
          ${CMAKE_SOURCE_DIR}/src/lib/serial.hpp ${CMAKE_SOURCE_DIR}/src/platform/platform.hpp
  COMMENT "Building the scan fuzzer with clang++-19"
  VERBATIM)
add_custom_target(scan_fuzzer ALL DEPENDS ${scan_fuzz_binary})

add_test(NAME scan_fuzz
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/scan_fuzz.sh ${scan_fuzz_binary}
                 ${CMAKE_BINARY_DIR}/fuzz/scan_work ${CMAKE_SOURCE_DIR}/tests/fuzz/scan_seeds
                 ${TESSALY_SCAN_FUZZ_TIME})
set_tests_properties(scan_fuzz PROPERTIES TIMEOUT 300)

# Benchmarks: built with everything, run by hand (bench/<name>_bench.cpp).
find_package(benchmark REQUIRED)
file(GLOB TESSALY_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
foreach(b ${TESSALY_BENCHES})
  get_filename_component(name ${b} NAME_WE)
  add_executable(${name} ${b})
  target_link_libraries(${name} PRIVATE tessaly_core benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE TESSALY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endforeach()

# The asset table: the generator (a program of this build) turns dist/ into a C++ source of
# constants, compiled into the library tessaly_assets that the executable links.
add_executable(tessaly_asset_gen
  ${CMAKE_SOURCE_DIR}/tools/asset_gen/main.cpp
  ${CMAKE_SOURCE_DIR}/tools/asset_gen/generate.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/siphash.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/asset_table.cpp)
target_include_directories(tessaly_asset_gen PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
target_link_libraries(tessaly_asset_gen PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

# The generator's logic as a library, for tests that build tables from stand-in folders.
add_library(tessaly_asset_gen_lib STATIC ${CMAKE_SOURCE_DIR}/tools/asset_gen/generate.cpp)
target_include_directories(tessaly_asset_gen_lib PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tessaly_asset_gen_lib PUBLIC tessaly_core PkgConfig::BROTLI OpenSSL::Crypto)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)

# Generated tables hold long string literals; ISO's minimum length limit is no concern here.
function(tessaly_asset_table target dist_dir output function include)
  add_custom_command(
    OUTPUT ${output}
    COMMAND tessaly_asset_gen ${dist_dir} ${output} ${function} ${include}
    DEPENDS tessaly_asset_gen ${ARGN}
    COMMENT "Generating the asset table from ${dist_dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")
endfunction()

# The page's table: regenerated whenever the page build has run (its stamp is newer).
add_library(tessaly_assets STATIC)
target_link_libraries(tessaly_assets PUBLIC tessaly_core)
tessaly_asset_table(tessaly_assets ${TESSALY_DIST_DIR}
  ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp
  tessaly::embedded_asset_table app/embedded_assets.hpp
  ${TESSALY_PAGE_STAMP})
add_dependencies(tessaly_assets tessaly_page)

# The serving test also compiles a table generated from a small stand-in page.
if(TARGET asset_server_test)
  file(GLOB_RECURSE TESSALY_FIXTURE_DIST CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/tests/fixtures/assets/dist/*)
  tessaly_asset_table(asset_server_test ${CMAKE_SOURCE_DIR}/tests/fixtures/assets/dist
    ${CMAKE_BINARY_DIR}/generated/fixture_assets.cpp
    tessaly::test::fixture_asset_table app/embedded_assets.hpp
    ${TESSALY_FIXTURE_DIST})
  target_link_libraries(asset_server_test PRIVATE tessaly_asset_gen_lib tessaly_assets)
  target_compile_definitions(asset_server_test PRIVATE
      TESSALY_ASSET_GEN="$<TARGET_FILE:tessaly_asset_gen>")
  add_dependencies(asset_server_test tessaly_asset_gen)
endif()
# Benchmarks are defined by a later part, hence the deferred call.
function(tessaly_link_asset_gen)
  foreach(t asset_table_test assets_bench)
    if(TARGET ${t})
      target_link_libraries(${t} PRIVATE tessaly_asset_gen_lib)
      target_compile_definitions(${t} PRIVATE
          TESSALY_ASSET_GEN="$<TARGET_FILE:tessaly_asset_gen>")
      add_dependencies(${t} tessaly_asset_gen)
    endif()
  endforeach()
  if(TARGET assets_bench)
    target_compile_definitions(assets_bench PRIVATE TESSALY_DIST_DIR="${TESSALY_DIST_DIR}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessaly_link_asset_gen)

# The Windows resource script is compiled by the MinGW resource compiler in a test.
if(TARGET resources_test)
  find_program(TESSALY_WINDRES x86_64-w64-mingw32-windres)
  if(NOT TESSALY_WINDRES)
    set(TESSALY_WINDRES x86_64-w64-mingw32-windres)
  endif()
  target_compile_definitions(resources_test PRIVATE TESSALY_WINDRES="${TESSALY_WINDRES}")
endif()

# The asset table: the generator (a program of this build) turns dist/ into a C++ source of
# constants, compiled into the library tessaly_assets that the application links.
add_executable(tessaly_asset_gen
  ${PROJECT_SOURCE_DIR}/tools/asset_gen/main.cpp
  ${PROJECT_SOURCE_DIR}/tools/asset_gen/generate.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/siphash.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/asset_table.cpp)
target_include_directories(tessaly_asset_gen PRIVATE ${PROJECT_SOURCE_DIR}/src
                           ${PROJECT_SOURCE_DIR})
target_link_libraries(tessaly_asset_gen PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

file(MAKE_DIRECTORY ${TESSALY_GENERATED_DIR})

# Compiles into `target` the table generated from the folder `dist_dir` as function
# `function`, declared in `include`; the remaining arguments are the files it depends on.
# Generated tables hold long string literals; ISO's minimum length limit is no concern here.
#
# The generator leaves an unchanged table as it was, so that it is not compiled again; the
# rule's own output is a stamp beside it, or Make would run the rule on every build.
function(tessaly_asset_table target dist_dir output function include)
  add_custom_command(
    OUTPUT ${output}.stamp
    BYPRODUCTS ${output}
    COMMAND tessaly_asset_gen ${dist_dir} ${output} ${function} ${include}
    COMMAND ${CMAKE_COMMAND} -E touch ${output}.stamp
    DEPENDS tessaly_asset_gen ${ARGN}
    COMMENT "Generating the asset table from ${dist_dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output} ${output}.stamp)
  set_source_files_properties(${output} PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")
endfunction()

# The page's table: regenerated whenever the page build has run (its stamp is newer). Its
# declaration lies in app/.
add_library(tessaly_assets STATIC)
target_include_directories(tessaly_assets PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessaly_assets PUBLIC tessaly_core)
tessaly_asset_table(tessaly_assets ${TESSALY_DIST_DIR}
  ${TESSALY_GENERATED_DIR}/embedded_assets.cpp
  tessaly::embedded_asset_table app/embedded_assets.hpp
  ${TESSALY_PAGE_STAMP})
add_dependencies(tessaly_assets tessaly_page)

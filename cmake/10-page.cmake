# The page: built by Vite into the top-level dist/, which the asset table embeds.
find_program(NPM_EXECUTABLE npm REQUIRED)
set(TESSALY_PAGE_DIR ${PROJECT_SOURCE_DIR}/page)
# Where the page build writes; a build tree of its own may point it elsewhere so that two
# builds never write one dist/ at once.
set(TESSALY_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Output folder of the page build")
set(TESSALY_PAGE_STAMP ${PROJECT_BINARY_DIR}/page-build.stamp)
file(GLOB_RECURSE TESSALY_PAGE_SOURCES CONFIGURE_DEPENDS
     ${TESSALY_PAGE_DIR}/src/*.ts ${TESSALY_PAGE_DIR}/src/*.tsx ${TESSALY_PAGE_DIR}/src/*.css
     ${TESSALY_PAGE_DIR}/build-support/*.ts ${TESSALY_PAGE_DIR}/public/*)
list(FILTER TESSALY_PAGE_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
add_custom_command(
  OUTPUT ${TESSALY_PAGE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env TESSALY_DIST_DIR=${TESSALY_DIST_DIR}
          ${NPM_EXECUTABLE} run --silent build -- --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${TESSALY_PAGE_STAMP}
  WORKING_DIRECTORY ${TESSALY_PAGE_DIR}
  DEPENDS ${TESSALY_PAGE_SOURCES} ${TESSALY_PAGE_DIR}/index.html
          ${TESSALY_PAGE_DIR}/vite.config.ts ${TESSALY_PAGE_DIR}/package-lock.json
  COMMENT "Building the page into dist/"
  VERBATIM)
add_custom_target(tessaly_page ALL DEPENDS ${TESSALY_PAGE_STAMP})

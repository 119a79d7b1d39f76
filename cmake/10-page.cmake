# The page: built by Vite into dist/ of the build tree, which the asset table embeds. The
# source tree is only read, but for the page's npm packages, which the build installs into
# page/node_modules from the lock file when they are missing or stale.
find_program(NPM_EXECUTABLE npm REQUIRED)
set(TESSALY_PAGE_DIR ${PROJECT_SOURCE_DIR}/page)
set(TESSALY_DIST_DIR ${PROJECT_BINARY_DIR}/dist CACHE PATH "Output folder of the page build")
set(TESSALY_PAGE_STAMP ${PROJECT_BINARY_DIR}/page-build.stamp)

set(TESSALY_PAGE_PACKAGES ${TESSALY_PAGE_DIR}/node_modules/.tessaly-lock)
add_custom_command(
  OUTPUT ${TESSALY_PAGE_PACKAGES}
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${TESSALY_PAGE_DIR} -DNPM=${NPM_EXECUTABLE}
          -P ${PROJECT_SOURCE_DIR}/cmake/page-packages.cmake
  DEPENDS ${TESSALY_PAGE_DIR}/package-lock.json ${PROJECT_SOURCE_DIR}/cmake/page-packages.cmake
  COMMENT "Checking the page's npm packages"
  VERBATIM)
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
          ${TESSALY_PAGE_DIR}/vite.config.ts ${TESSALY_PAGE_PACKAGES}
  COMMENT "Building the page into ${TESSALY_DIST_DIR}"
  VERBATIM)
add_custom_target(tessaly_page ALL DEPENDS ${TESSALY_PAGE_STAMP})

# The page: built by Vite into dist/ of the build tree, which the asset table embeds. The
# source tree is only read, but for the page's npm packages, which the build installs into
# page/node_modules from the lock file when they are missing or stale.
#
# Build trees of one checkout take turns through a lock on page/package-lock.json, which
# flock opens for reading, so that a read-only checkout builds too: the package rule holds it
# alone, page builds share it, so no page builds while another tree's npm ci empties
# node_modules.
find_program(NPM_EXECUTABLE npm REQUIRED)
find_program(TESSALY_FLOCK flock REQUIRED)
set(TESSALY_PAGE_DIR ${PROJECT_SOURCE_DIR}/page)
include(${PROJECT_SOURCE_DIR}/cmake/node-version.cmake)
tessaly_check_node(${TESSALY_PAGE_DIR})
set(TESSALY_DIST_DIR ${PROJECT_BINARY_DIR}/dist CACHE PATH "Output folder of the page build")
set(TESSALY_PAGE_STAMP ${PROJECT_BINARY_DIR}/page-build.stamp)
set(TESSALY_PAGE_LOCK ${TESSALY_PAGE_DIR}/package-lock.json)

# This build tree's record that the packages were checked; the rule's depfile adds the copy of
# the lock file that an install leaves in node_modules.
set(TESSALY_PAGE_PACKAGES ${PROJECT_BINARY_DIR}/page-packages.stamp)
add_custom_command(
  OUTPUT ${TESSALY_PAGE_PACKAGES}
  COMMAND ${TESSALY_FLOCK} ${TESSALY_PAGE_LOCK}
          ${CMAKE_COMMAND} -DPAGE_DIR=${TESSALY_PAGE_DIR} -DNPM=${NPM_EXECUTABLE}
          -DSTAMP=${TESSALY_PAGE_PACKAGES} -P ${PROJECT_SOURCE_DIR}/cmake/page-packages.cmake
  DEPENDS ${TESSALY_PAGE_LOCK} ${TESSALY_PAGE_DIR}/package.json
          ${PROJECT_SOURCE_DIR}/cmake/page-packages.cmake
          ${PROJECT_SOURCE_DIR}/cmake/node-version.cmake ${PROJECT_SOURCE_DIR}/cmake/node-version.sh
  DEPFILE ${TESSALY_PAGE_PACKAGES}.d
  COMMENT "Checking the page's npm packages"
  # npm's progress, shown as it goes rather than after a long silence.
  USES_TERMINAL
  VERBATIM)
file(GLOB_RECURSE TESSALY_PAGE_SOURCES CONFIGURE_DEPENDS
     ${TESSALY_PAGE_DIR}/src/*.ts ${TESSALY_PAGE_DIR}/src/*.tsx ${TESSALY_PAGE_DIR}/src/*.css
     ${TESSALY_PAGE_DIR}/build-support/*.ts ${TESSALY_PAGE_DIR}/public/*)
list(FILTER TESSALY_PAGE_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
# The Node.js is checked again, as configure did: the build may run later, on another PATH.
# Vite's cache folder, which also holds its build lock, lies in the build tree.
add_custom_command(
  OUTPUT ${TESSALY_PAGE_STAMP}
  COMMAND ${TESSALY_NODE_CHECK} ${TESSALY_PAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E env TESSALY_DIST_DIR=${TESSALY_DIST_DIR}
          TESSALY_VITE_CACHE_DIR=${PROJECT_BINARY_DIR}/vite-cache
          ${TESSALY_FLOCK} --shared ${TESSALY_PAGE_LOCK}
          ${NPM_EXECUTABLE} run --silent build -- --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${TESSALY_PAGE_STAMP}
  WORKING_DIRECTORY ${TESSALY_PAGE_DIR}
  DEPENDS ${TESSALY_PAGE_SOURCES} ${TESSALY_PAGE_DIR}/index.html
          ${TESSALY_PAGE_DIR}/vite.config.ts ${TESSALY_PAGE_PACKAGES}
  COMMENT "Building the page into ${TESSALY_DIST_DIR}"
  VERBATIM)
add_custom_target(tessaly_page ALL DEPENDS ${TESSALY_PAGE_STAMP})

# The page's npm packages, installed from the lock file when page/node_modules is missing or
# was installed from another lock file. One rule for both ways in: scripts/setup runs this,
# and so does the build before it builds the page.
#
#   cmake -DPAGE_DIR=<page folder> [-DNPM=<npm>] [-DSTAMP=<file>] -P page-packages.cmake
#
# It writes into the page folder only when it installs, so a read-only checkout whose
# packages are in place passes. The build gives STAMP, its own record in the build tree: it is
# touched, and STAMP.d (a depfile) names the copy of the lock file in node_modules, so that
# the build asks again when the packages go or another build tree installs them anew.
cmake_minimum_required(VERSION 3.25)
if(NOT PAGE_DIR)
  message(FATAL_ERROR "page-packages.cmake: PAGE_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/node-version.cmake)
tessaly_check_node(${PAGE_DIR})
if(NOT NPM)
  find_program(NPM npm REQUIRED)
endif()
set(lock ${PAGE_DIR}/package-lock.json)
# A copy of the lock file the packages were installed from.
set(installed ${PAGE_DIR}/node_modules/.tessaly-lock)

set(current FALSE)
if(EXISTS ${installed})
  file(SHA256 ${lock} want)
  file(SHA256 ${installed} have)
  if(want STREQUAL have)
    set(current TRUE)
  endif()
endif()
if(NOT current)
  message(STATUS "Installing the page's npm packages from ${lock}")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund
                  WORKING_DIRECTORY ${PAGE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "npm ci in ${PAGE_DIR} failed")
  endif()
  file(COPY_FILE ${lock} ${installed})
endif()

if(STAMP)
  string(REPLACE " " "\\ " target "${STAMP}")
  string(REPLACE " " "\\ " source "${installed}")
  file(WRITE ${STAMP}.d "${target}: ${source}\n")
  file(TOUCH ${STAMP})
endif()

# The page's npm packages, installed from the lock file when page/node_modules is missing or
# was installed from another lock file. One rule for both ways in: scripts/setup runs this,
# and so does the build before it builds the page.
#
#   cmake -DPAGE_DIR=<page folder> [-DNPM=<npm>] -P page-packages.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT PAGE_DIR)
  message(FATAL_ERROR "page-packages.cmake: PAGE_DIR is not set")
endif()
if(NOT NPM)
  find_program(NPM npm REQUIRED)
endif()
set(lock ${PAGE_DIR}/package-lock.json)
# A copy of the lock file the packages were installed from.
set(stamp ${PAGE_DIR}/node_modules/.tessaly-lock)

set(current FALSE)
if(EXISTS ${stamp})
  file(SHA256 ${lock} want)
  file(SHA256 ${stamp} have)
  if(want STREQUAL have)
    set(current TRUE)
  endif()
endif()
if(NOT current)
  message(STATUS "Installing the page's npm packages from ${lock}")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY ${PAGE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "npm ci in ${PAGE_DIR} failed")
  endif()
  file(COPY_FILE ${lock} ${stamp})
endif()
# Newer than the lock file, so that the build does not ask again until the lock changes.
file(TOUCH ${stamp})

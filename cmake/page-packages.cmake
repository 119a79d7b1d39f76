# The page's npm packages, installed from the lock file when page/node_modules is missing, was
# installed from another lock file or has lost a package folder. One rule for both ways in:
# scripts/setup runs this, and so does the build before it builds the page.
#
#   cmake -DPAGE_DIR=<page folder> [-DNPM=<npm>] [-DSTAMP=<file>] -P page-packages.cmake
#
# It writes into the page folder only when it installs, so a read-only checkout whose
# packages are in place passes. The build gives STAMP, its own record in the build tree: it is
# touched, and STAMP.d (a depfile) names the copy of the lock file in node_modules and each
# package's package.json, so that the build asks again when the packages or one of them go,
# or another build tree installs them anew.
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

# The package.json of each package npm put into node_modules, read from npm's own record of
# that install, which leaves out the optional packages it skipped (other systems' builds of a
# tool); into ${out_lost}, why they are not all there, if they are not. The node checked above
# lists the record's folders in one pass: string(JSON) parses the whole record at each call,
# so reading it entry by entry takes time with the square of its length.
function(installed_manifests out_manifests out_lost)
  set(record ${PAGE_DIR}/node_modules/.package-lock.json)
  set(manifests "")
  set(lost "")
  set(folders "")
  if(EXISTS ${record})
    execute_process(
      COMMAND node -e [=[
        const record = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
        for (const folder of Object.keys(record.packages ?? {})) console.log(folder);
      ]=] ${record}
      OUTPUT_VARIABLE folders OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
      RESULT_VARIABLE unreadable)
    if(unreadable)
      set(folders "")
    endif()
    string(REPLACE "\n" ";" folders "${folders}")
  endif()
  if(folders STREQUAL "")
    set(lost "${record} is missing or holds no packages")
  endif()
  # Whole lists at a time: a list grown entry by entry is copied again at each step.
  set(manifests ${folders})
  list(TRANSFORM manifests PREPEND ${PAGE_DIR}/)
  list(TRANSFORM manifests APPEND /package.json)
  foreach(manifest IN LISTS manifests)
    if(NOT EXISTS ${manifest})
      cmake_path(GET manifest PARENT_PATH folder)
      set(lost "${folder} is missing")
      break()
    endif()
  endforeach()
  set(${out_manifests} "${manifests}" PARENT_SCOPE)
  set(${out_lost} "${lost}" PARENT_SCOPE)
endfunction()

set(stale "")
if(NOT EXISTS ${installed})
  set(stale "${installed} is missing")
else()
  file(SHA256 ${lock} want)
  file(SHA256 ${installed} have)
  if(NOT want STREQUAL have)
    set(stale "installed from another lock file")
  else()
    installed_manifests(manifests stale)
  endif()
endif()
if(stale)
  message(STATUS "Installing the page's npm packages from ${lock} (${stale})")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund
                  WORKING_DIRECTORY ${PAGE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "npm ci in ${PAGE_DIR} failed")
  endif()
  file(COPY_FILE ${lock} ${installed})
  installed_manifests(manifests lost)
  if(lost)
    message(FATAL_ERROR "After npm ci in ${PAGE_DIR}: ${lost}")
  endif()
endif()

if(STAMP)
  # Each package's manifest as well as the copy of the lock file, so that a package folder
  # that goes missing brings the check back.
  set(files ${STAMP} ${installed} ${manifests})
  list(TRANSFORM files REPLACE " " "\\\\ ")
  list(POP_FRONT files target)
  list(JOIN files " \\\n  " prerequisites)
  file(WRITE ${STAMP}.d "${target}: \\\n  ${prerequisites}\n")
  file(TOUCH ${STAMP})
endif()

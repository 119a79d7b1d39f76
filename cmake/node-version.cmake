# The Node.js the page's tools run on: npm starts the `node` first on PATH, and Vite, its
# bundler and the React plug-in need the versions page/package.json names under "engines".
# Configure, scripts/setup and the package rule stop here with one message rather than deep
# inside Vite.
#
#   tessaly_check_node(<page folder>)
function(tessaly_check_node page_dir)
  file(READ ${page_dir}/package.json package)
  string(JSON range GET "${package}" engines node)

  # Only PATH, as /usr/bin/env searches it for npm; a node in a system folder off PATH is
  # not the one npm gets.
  find_program(node node NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
  set(needs "The page build needs Node.js ${range} (engines in page/package.json) as the node on PATH, which npm runs on")
  set(where "Debian 12's nodejs is 18.20; Debian 13's nodejs, or a current 20 or 22 from outside Debian's archive, will do.")
  if(NOT node)
    message(FATAL_ERROR "${needs}; found no node on PATH. ${where}")
  endif()
  execute_process(COMMAND ${node} --version OUTPUT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  string(REGEX REPLACE "^v" "" found "${found}")
  if(failed OR NOT found MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "${needs}; ${node} --version answered \"${found}\". ${where}")
  endif()

  # The range's two forms in use: ^X.Y.Z (X.Y.Z or later of major X) and >=X.Y.Z.
  string(REPLACE "||" ";" alternatives "${range}")
  set(fits FALSE)
  foreach(alternative IN LISTS alternatives)
    string(STRIP "${alternative}" alternative)
    if(alternative MATCHES "^\\^(([0-9]+)\\.[0-9]+\\.[0-9]+)$")
      set(least ${CMAKE_MATCH_1})
      set(least_major ${CMAKE_MATCH_2})
      string(REGEX MATCH "^[0-9]+" major "${found}")
      if(major EQUAL least_major AND found VERSION_GREATER_EQUAL least)
        set(fits TRUE)
      endif()
    elseif(alternative MATCHES "^>=([0-9]+\\.[0-9]+\\.[0-9]+)$")
      if(found VERSION_GREATER_EQUAL CMAKE_MATCH_1)
        set(fits TRUE)
      endif()
    else()
      message(FATAL_ERROR "engines.node in page/package.json: \"${alternative}\" is not of the "
                          "form ^X.Y.Z or >=X.Y.Z that this check reads")
    endif()
  endforeach()
  if(NOT fits)
    message(FATAL_ERROR "${needs}; found Node.js ${found} at ${node}. ${where}")
  endif()
endfunction()

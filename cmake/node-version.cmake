# The check of the Node.js the page's tools run on (node-version.sh beside this file, which
# scripts/setup runs too), for configure and the package rule.
#
#   tessaly_check_node(<page folder>)
#
# TESSALY_NODE_CHECK is the command itself, for a build rule to run before it starts npm.
set(TESSALY_NODE_CHECK bash ${CMAKE_CURRENT_LIST_DIR}/node-version.sh)

function(tessaly_check_node page_dir)
  execute_process(COMMAND ${TESSALY_NODE_CHECK} ${page_dir}
                  ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${why}")
  endif()
endfunction()

# Writes a C++ source that returns the text of INPUT from FUNCTION in NAMESPACE.
# cmake -DINPUT=… -DOUTPUT=… -DNAMESPACE=… -DFUNCTION=… -P embed_text.cmake
file(READ "${INPUT}" text)
set(delimiter "tessaly_embedded")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <string_view>

namespace ${NAMESPACE} {

std::string_view ${FUNCTION}() {
  static constexpr char text[] = R\"${delimiter}(${text})${delimiter}\";
  return {text, sizeof text - 1};
}

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

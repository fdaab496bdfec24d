# The conformance suite's checked-in digests (one file per runner, beside the
# Java classes so that an Android build's jar carries them too) and the overall
# digest this version promises: SHA-256 of the two sets' digests, as the
# runners compute it (tools/conformance/record.cpp, Conformance.java).
set(ALG_CONFORMANCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/main/resources/com/kolvantra/alglibrary)
set(ALG_CONFORMANCE_NATIVE_FILE ${ALG_CONFORMANCE_DIR}/conformance-native.txt)
set(ALG_CONFORMANCE_JAVA_FILE ${ALG_CONFORMANCE_DIR}/conformance-java.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ALG_CONFORMANCE_NATIVE_FILE} ${ALG_CONFORMANCE_JAVA_FILE})

function(_alg_conformance_set_digest file out)
  set(_digest "none")
  if(EXISTS ${file})
    file(STRINGS ${file} _line REGEX "^set [a-z]+ [0-9a-f]+$" LIMIT_COUNT 1)
    string(REGEX REPLACE "^set [a-z]+ " "" _digest "${_line}")
  endif()
  set(${out} ${_digest} PARENT_SCOPE)
endfunction()
_alg_conformance_set_digest(${ALG_CONFORMANCE_NATIVE_FILE} _alg_native_digest)
_alg_conformance_set_digest(${ALG_CONFORMANCE_JAVA_FILE} _alg_java_digest)
string(SHA256 _alg_overall
  "alglibrary conformance\nnative ${_alg_native_digest}\njava ${_alg_java_digest}\n")
string(SUBSTRING ${_alg_overall} 0 16 ALG_CONFORMANCE_PROMISE)
message(STATUS "Conformance digest promised by this version: ${ALG_CONFORMANCE_PROMISE}")

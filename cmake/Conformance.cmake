# The conformance suite's checked-in digests, beside the Java classes so that an
# Android build's jar carries the Java ones: conformance-native.txt (embedded in
# alg-conformance), conformance-java.txt (a resource of the jar), and
# conformance-promise.txt, the two sets' digests. The SHA-256 of the promise
# text is the overall digest this version promises, as the runners compute it
# (tools/conformance/record.cpp, Conformance.java).
set(ALG_CONFORMANCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/main/resources/com/kolvantra/alglibrary)
set(ALG_CONFORMANCE_NATIVE_FILE ${ALG_CONFORMANCE_DIR}/conformance-native.txt)
set(ALG_CONFORMANCE_JAVA_FILE ${ALG_CONFORMANCE_DIR}/conformance-java.txt)
set(ALG_CONFORMANCE_PROMISE_FILE ${ALG_CONFORMANCE_DIR}/conformance-promise.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ALG_CONFORMANCE_NATIVE_FILE} ${ALG_CONFORMANCE_JAVA_FILE} ${ALG_CONFORMANCE_PROMISE_FILE})

set(ALG_CONFORMANCE_PROMISE_TEXT "alglibrary conformance\nnative none\njava none\n")
if(EXISTS ${ALG_CONFORMANCE_PROMISE_FILE})
  file(READ ${ALG_CONFORMANCE_PROMISE_FILE} ALG_CONFORMANCE_PROMISE_TEXT)
endif()
string(SHA256 _alg_overall "${ALG_CONFORMANCE_PROMISE_TEXT}")
string(SUBSTRING ${_alg_overall} 0 16 ALG_CONFORMANCE_PROMISE)
message(STATUS "Conformance digest promised by this version: ${ALG_CONFORMANCE_PROMISE}")

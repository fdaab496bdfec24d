# Target alglibrary_javadoc: the Javadoc of the Java API (all doclint checks), packed as
# alglibrary-javadoc.jar next to alglibrary.jar. With ALG_WERROR a Javadoc warning fails it.
# Needs ALG_JAVA_SOURCES and UseJava's Java_JAVADOC_EXECUTABLE / Java_JAR_EXECUTABLE.
set(_alg_javadoc_dir ${CMAKE_CURRENT_BINARY_DIR}/javadoc)
set(ALG_JAVADOC_JAR ${CMAKE_CURRENT_BINARY_DIR}/alglibrary-javadoc.jar)
set(_alg_javadoc_werror "")
if(ALG_WERROR)
  set(_alg_javadoc_werror -Werror)
endif()
add_custom_command(OUTPUT ${ALG_JAVADOC_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_alg_javadoc_dir}
  COMMAND ${Java_JAVADOC_EXECUTABLE} -quiet -Xdoclint:all ${_alg_javadoc_werror}
          -encoding UTF-8 -d ${_alg_javadoc_dir}
          -windowtitle "alglibrary ${PROJECT_VERSION}" -doctitle "alglibrary ${PROJECT_VERSION}"
          ${ALG_JAVA_SOURCES}
  COMMAND ${Java_JAR_EXECUTABLE} cf ${ALG_JAVADOC_JAR} -C ${_alg_javadoc_dir} .
  DEPENDS ${ALG_JAVA_SOURCES}
  COMMENT "Javadoc of the Java API"
  VERBATIM)
add_custom_target(alglibrary_javadoc ALL DEPENDS ${ALG_JAVADOC_JAR})

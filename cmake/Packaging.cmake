# The install tree of the library:
#   lib/libalglibrary.so                   (SONAME libalglibrary.so.<major>, except on Android)
#   include/alglibrary/alg_algorithm.h     (#include <alglibrary/alg_algorithm.h>)
#   share/java/alglibrary.jar, alglibrary-javadoc.jar
#   lib/cmake/alglibrary/                  find_package(alglibrary CONFIG): alglibrary::alglibrary
#   lib/pkgconfig/alglibrary.pc            pkg-config alglibrary
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(alglibrary::alglibrary ALIAS alglibrary)
if(NOT ANDROID)
  # Native callers link against the SONAME of the major version, so an incompatible change of
  # the C interface (a new major version) cannot be loaded by a program built for the old one.
  # Android loads libalglibrary.so by that exact name from the app's package: no version there.
  set_target_properties(alglibrary PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

set(ALG_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/alglibrary)
install(TARGETS alglibrary EXPORT alglibraryTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/main/cpp/alg_algorithm.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/alglibrary)
install(EXPORT alglibraryTargets NAMESPACE alglibrary:: DESTINATION ${ALG_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/alglibraryConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/alglibraryConfig.cmake
  INSTALL_DESTINATION ${ALG_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/alglibraryConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/alglibraryConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/alglibraryConfigVersion.cmake
  DESTINATION ${ALG_INSTALL_CMAKEDIR})

# The .pc file finds its prefix relative to its own folder, so the tree can be installed with
# `cmake --install --prefix` (or DESTDIR) anywhere and still be found.
file(RELATIVE_PATH ALG_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ALG_PC_TO_PREFIX "${ALG_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/alglibrary.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/alglibrary.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/alglibrary.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET alglibrary_jar)
  install_jar(alglibrary_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()
if(TARGET alglibrary_javadoc)
  install(FILES ${ALG_JAVADOC_JAR} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()

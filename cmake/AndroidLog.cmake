# Provides the target alg_android_log: the Android log interface, __android_log_print.
#  - Android: the NDK's liblog.
#  - Linux: Debian's android-liblog-dev (the same interface, printing to standard error).
#  - Elsewhere: our own fallback with the same call and the same line on standard error.
add_library(alg_android_log INTERFACE)
if(ANDROID)
  find_library(ALG_NDK_LOG log REQUIRED)
  target_link_libraries(alg_android_log INTERFACE ${ALG_NDK_LOG})
  return()
endif()

find_path(ALG_ANDROID_LOG_INCLUDE android/log.h PATH_SUFFIXES android)
find_library(ALG_ANDROID_LOG_LIBRARY NAMES log PATH_SUFFIXES android
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android NO_DEFAULT_PATH)
if(ALG_ANDROID_LOG_INCLUDE AND ALG_ANDROID_LOG_LIBRARY)
  message(STATUS "Android log: ${ALG_ANDROID_LOG_LIBRARY}")
  get_filename_component(_alg_log_dir ${ALG_ANDROID_LOG_LIBRARY} DIRECTORY)
  target_include_directories(alg_android_log INTERFACE ${ALG_ANDROID_LOG_INCLUDE})
  target_link_libraries(alg_android_log INTERFACE ${ALG_ANDROID_LOG_LIBRARY})
  # liblog lives outside the loader's default path on Debian.
  target_link_options(alg_android_log INTERFACE "LINKER:-rpath,${_alg_log_dir}")
else()
  message(STATUS "Android log: not found, using the built-in fallback")
  target_compile_definitions(alg_android_log INTERFACE ALG_LOG_FALLBACK)
endif()

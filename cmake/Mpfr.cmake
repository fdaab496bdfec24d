# MPFR (Debian libmpfr-dev), for the generator of the math tables and the tests
# that compare the library's correctly rounded functions with it. Never linked
# into the library. Defines the target alg_mpfr when found.
find_path(ALG_MPFR_INCLUDE_DIR mpfr.h)
find_library(ALG_MPFR_LIBRARY mpfr)
find_library(ALG_GMP_LIBRARY gmp)
if(ALG_MPFR_INCLUDE_DIR AND ALG_MPFR_LIBRARY AND ALG_GMP_LIBRARY)
  add_library(alg_mpfr INTERFACE IMPORTED)
  target_include_directories(alg_mpfr INTERFACE ${ALG_MPFR_INCLUDE_DIR})
  target_link_libraries(alg_mpfr INTERFACE ${ALG_MPFR_LIBRARY} ${ALG_GMP_LIBRARY})
else()
  message(STATUS "MPFR not found: no math table generator, no math tests")
endif()

# The exact one-vs-rest reference (bench/compare.sh). Built only where
# liblinear's C library is installed (Debian: liblinear-dev).
find_path(LIBLINEAR_INCLUDE_DIR linear.h PATH_SUFFIXES liblinear)
find_library(LIBLINEAR_LIBRARY linear)
if(LIBLINEAR_INCLUDE_DIR AND LIBLINEAR_LIBRARY)
  add_executable(bench_baseline ${CMAKE_CURRENT_LIST_DIR}/baseline_main.cpp)
  target_include_directories(bench_baseline PRIVATE ${LIBLINEAR_INCLUDE_DIR})
  target_link_libraries(bench_baseline PRIVATE ostra_cli ostra_model ${LIBLINEAR_LIBRARY} OpenMP::OpenMP_CXX)
else()
  message(STATUS "liblinear not found (linear.h, -llinear): bench_baseline is not built; "
                 "install liblinear-dev to build it")
endif()

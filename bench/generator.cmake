# The synthetic data generator used by scripts/run_demo.sh and the benchmarks.
add_executable(gen_data ${CMAKE_CURRENT_SOURCE_DIR}/gen_data.cpp)

add_executable(bench_reader ${CMAKE_CURRENT_LIST_DIR}/reader_bench.cpp)
target_link_libraries(bench_reader PRIVATE ostra_data)

add_executable(bench_prep ${CMAKE_CURRENT_LIST_DIR}/prep_bench.cpp)
target_link_libraries(bench_prep PRIVATE ostra_cli ostra_prep)

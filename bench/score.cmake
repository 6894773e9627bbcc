add_executable(bench_score ${CMAKE_CURRENT_LIST_DIR}/score_bench.cpp)
target_link_libraries(bench_score PRIVATE ostra_predict)

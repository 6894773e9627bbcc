add_executable(bench_score ${CMAKE_CURRENT_LIST_DIR}/score_bench.cpp)
target_link_libraries(bench_score PRIVATE ostra_predict)
add_executable(bench_predict ${CMAKE_CURRENT_LIST_DIR}/predict_bench.cpp)
target_link_libraries(bench_predict PRIVATE ostra_predict)

# Class solver throughput: classes per second on one thread and on all
# threads sharing one solver object, and per-class time as N grows.
add_executable(bench_solver ${CMAKE_CURRENT_SOURCE_DIR}/solver_bench.cpp)
target_link_libraries(bench_solver PRIVATE ostra_cli ostra_solver)
add_executable(bench_setup ${CMAKE_CURRENT_SOURCE_DIR}/setup_bench.cpp)
target_link_libraries(bench_setup PRIVATE ostra_solver)

# End-to-end training benchmark (bench/train_bench.sh): one worker thread vs
# one worker process with all cores vs one worker process per core.
#   cmake --build build/release --target bench_train
# or by hand: bash bench/train_bench.sh build/release [N D K features]
add_custom_target(bench_train
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/train_bench.sh ${PROJECT_BINARY_DIR}
  DEPENDS ostrafit gen_data
  USES_TERMINAL
  COMMENT "End-to-end training benchmark")

# Cost of reproducible training (bench/seed_bench.sh): all cores with and
# without -s, alternated, and -s on one thread.
#   cmake --build build/release --target bench_seed
add_custom_target(bench_seed
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/seed_bench.sh ${PROJECT_BINARY_DIR}
  DEPENDS ostrafit gen_data
  USES_TERMINAL
  COMMENT "Reproducible training benchmark")

# Fuzz targets of the data reader and the model loader (configure with
# clang++ and -DOSTRA_FUZZ=ON; nothing else is built in that configuration).
#
# The sources of the reader and the model store are compiled once more for
# them, instrumented for libFuzzer; the targets catch the InputError they
# raise for refused input.
#
# CTest, label "fuzz":
#   fuzz.<target>.seeds  every file of the kept corpus once (regressions);
#   fuzz.<target>.run    a bounded fuzzing run (OSTRA_FUZZ_SECONDS, default
#                        60) from the kept corpus; new inputs go to the build
#                        directory, never into the source tree, and the log
#                        to fuzz-<target>.log there.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "OSTRA_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
endif()
find_package(fmt REQUIRED)
set(OSTRA_FUZZ_SECONDS 60 CACHE STRING "Length of each fuzzing run in seconds")
set(ostra_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/fuzz)
set(ostra_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1)

add_library(ostra_store_fuzz STATIC
  ${PROJECT_SOURCE_DIR}/data/line_source.cpp
  ${PROJECT_SOURCE_DIR}/data/data_format.cpp
  ${PROJECT_SOURCE_DIR}/io/machine.cpp
  ${PROJECT_SOURCE_DIR}/io/output_file.cpp
  ${PROJECT_SOURCE_DIR}/data/xc_header.cpp
  ${PROJECT_SOURCE_DIR}/data/reader.cpp
  ${PROJECT_SOURCE_DIR}/data/text_split.cpp
  ${PROJECT_SOURCE_DIR}/data/path_kind.cpp
  ${PROJECT_SOURCE_DIR}/model/model_codec.cpp
  ${PROJECT_SOURCE_DIR}/model/model_loader.cpp
  ${PROJECT_SOURCE_DIR}/model/load_header.cpp
  ${PROJECT_SOURCE_DIR}/model/load_dir.cpp
  ${PROJECT_SOURCE_DIR}/model/run_record.cpp
  ${PROJECT_SOURCE_DIR}/model/load_text.cpp
  ${PROJECT_SOURCE_DIR}/model/model_dir_writer.cpp
  ${PROJECT_SOURCE_DIR}/model/model_dir_lock.cpp
  ${PROJECT_SOURCE_DIR}/model/feature_lists.cpp
  ${PROJECT_SOURCE_DIR}/model/class_names.cpp)
target_include_directories(ostra_store_fuzz PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ostra_store_fuzz PUBLIC fmt::fmt-header-only)
target_compile_options(ostra_store_fuzz PRIVATE ${ostra_fuzz_flags})

foreach(target reader model_dir text_model)
  add_executable(fuzz_${target} ${ostra_fuzz_dir}/${target}_fuzz.cpp
                 ${ostra_fuzz_dir}/fuzz_support.cpp)
  target_compile_options(fuzz_${target} PRIVATE ${ostra_fuzz_flags})
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${target} PRIVATE ostra_store_fuzz)

  set(seeds ${ostra_fuzz_dir}/corpus/${target})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/${target})
  set(dict ${ostra_fuzz_dir}/${target}.dict)
  add_test(NAME fuzz.${target}.seeds
    COMMAND fuzz_${target} -rss_limit_mb=2048 -max_len=4096 -dict=${dict} -runs=0 ${seeds})
  add_test(NAME fuzz.${target}.run
    COMMAND ${ostra_fuzz_dir}/run_fuzz.sh $<TARGET_FILE:fuzz_${target}> ${OSTRA_FUZZ_SECONDS}
            ${work} ${seeds} ${dict} ${CMAKE_CURRENT_BINARY_DIR}/fuzz-${target}.log)
  math(EXPR limit "${OSTRA_FUZZ_SECONDS} * 2 + 60")
  set_tests_properties(fuzz.${target}.seeds PROPERTIES TIMEOUT 120 LABELS fuzz)
  set_tests_properties(fuzz.${target}.run PROPERTIES TIMEOUT ${limit} LABELS fuzz
                       DEPENDS fuzz.${target}.seeds)
endforeach()

# Robustness of both programs: fault runs of the trainer, memcheck of both
# programs, loader regressions found by fuzzing, and (in the thread-sanitizer
# configuration only) the predictor's threads under the thread sanitizer.
# Every test has a time-out; the scripts also put timeout(1) around each run.
set(ostra_rob ${CMAKE_CURRENT_LIST_DIR}/robustness)
set(ostra_rob_work ${CMAKE_CURRENT_BINARY_DIR}/robustness)
# Most tests here run two or three busy processes: PROCESSORS 2 makes
# ctest -j count them so. Their time limits, and their scripts' (through
# OSTRA_TIME_SCALE), scale with the build's speed.
foreach(seconds 120 240 300 600 900)
  math(EXPR ostra_timeout_${seconds} "${seconds} * ${ostra_time_scale}")
endforeach()
set(ostra_rob_env OSTRA_TIME_SCALE=${ostra_time_scale})

if(OSTRA_TSAN)
  # libgomp is not instrumented and its barriers look like races; clang's
  # OpenMP runtime tells the sanitizer about its synchronisation through the
  # tool library loaded here.
  string(REGEX MATCH "^[0-9]+" ostra_clang_major "${CMAKE_CXX_COMPILER_VERSION}")
  find_file(OSTRA_OMP_TSAN_TOOL libarcher.so
            PATHS /usr/lib/llvm-${ostra_clang_major}/lib NO_DEFAULT_PATH)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND OSTRA_OMP_TSAN_TOOL)
    add_test(NAME robustness.tsan.predictor
      COMMAND ${CMAKE_COMMAND} -E env OMP_TOOL_LIBRARIES=${OSTRA_OMP_TSAN_TOOL}
              ${ostra_rob}/tsan_predict.sh $<TARGET_FILE:ostrascore> ${ostra_rob_work}/tsan
              $<TARGET_FILE:ostrapredict>)
    set_tests_properties(robustness.tsan.predictor PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_600} LABELS tsan)
  else()
    message(STATUS "robustness.tsan.predictor needs clang++ and its OpenMP TSan tool (libarcher)")
  endif()
  return()
endif()

foreach(case worker_killed model_dir_readonly model_files_full meta_full
             train_missing_one train_directory_one train_differs_one train_unreadable_all)
  add_test(NAME robustness.fault.${case}
    COMMAND ${ostra_rob}/fault_runs.sh ${case} ${MPIEXEC_EXECUTABLE} $<TARGET_FILE:ostrafit>
            ${ostra_rob_work}/${case} ${OSTRA_MPIEXEC_FLAGS})
  # The script's exit status decides; a PASS pattern would make CTest ignore it.
  set_tests_properties(robustness.fault.${case} PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_240} LABELS "robustness;mpi")
endforeach()

# Interrupted trainings resumed, directories of unfinished or foreign runs;
# every case compares with one reference run, trained once by the first.
foreach(case reference one_process_killed launcher_interrupted worker_killed second_run_killed
             foreign)
  add_test(NAME robustness.resume.${case}
    COMMAND ${CMAKE_COMMAND} -E env OSTRA_RESUME_REFERENCE=${ostra_rob_work}/resume_reference
            ${ostra_rob}/resume_runs.sh ${case} ${MPIEXEC_EXECUTABLE} $<TARGET_FILE:ostrafit>
            $<TARGET_FILE:ostrascore> ${ostra_rob_work}/resume_${case} ${OSTRA_MPIEXEC_FLAGS})
  if(case STREQUAL "reference")
    set_tests_properties(robustness.resume.${case} PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_300} LABELS robustness
                         FIXTURES_SETUP ostra_resume_reference)
  else()
    set_tests_properties(robustness.resume.${case} PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_300} LABELS "robustness;mpi"
                         FIXTURES_REQUIRED ostra_resume_reference)
  endif()
endforeach()

# Valgrind and the address-space limit do not work with sanitized programs.
if(NOT OSTRA_SANITIZE)
  add_test(NAME robustness.loader.regressions
    COMMAND ${ostra_rob}/loader_regressions.sh $<TARGET_FILE:ostrascore> ${ostra_rob_work}/loader)
  set_tests_properties(robustness.loader.regressions PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_120} LABELS robustness)

  find_program(OSTRA_VALGRIND valgrind)
  if(OSTRA_VALGRIND)
    add_test(NAME robustness.memcheck
      COMMAND ${ostra_rob}/memcheck.sh ${OSTRA_VALGRIND} ${MPIEXEC_EXECUTABLE}
              $<TARGET_FILE:ostrafit> $<TARGET_FILE:ostrascore> ${ostra_rob_work}/memcheck
              ${OSTRA_MPIEXEC_FLAGS})
    # COST: it is among the longest, so ctest -j starts it first.
    set_tests_properties(robustness.memcheck PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_900} LABELS "robustness;memcheck;mpi"
                         COST 30)
  else()
    message(STATUS "valgrind not found: robustness.memcheck is not defined")
  endif()
endif()

# Inputs and situations that once gave a wrong result, lost data or a crash.
# The address-space limit does not work with sanitized programs.
set(ostra_hardening_cases incomplete_models concurrent_train label_names non_finite
    special_files cpu_warnings export_full_disk)
if(NOT OSTRA_SANITIZE)
  list(APPEND ostra_hardening_cases out_of_memory)
endif()
foreach(case ${ostra_hardening_cases})
  add_test(NAME robustness.hardening.${case}
    COMMAND ${ostra_rob}/hardening.sh ${case} ${MPIEXEC_EXECUTABLE} $<TARGET_FILE:ostrafit>
            $<TARGET_FILE:ostrascore> ${ostra_rob_work}/hardening_${case} ${OSTRA_MPIEXEC_FLAGS})
  set_tests_properties(robustness.hardening.${case} PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_240} SKIP_RETURN_CODE 77
                       LABELS "robustness;mpi")
endforeach()

# Where outputs may go: never over an input, in place on devices and FIFOs.
foreach(case predict_inputs train_inputs special_targets)
  add_test(NAME robustness.outputs.${case}
    COMMAND ${ostra_rob}/output_targets.sh ${case} $<TARGET_FILE:ostrafit>
            $<TARGET_FILE:ostrapredict> $<TARGET_FILE:ostraprep> ${ostra_rob_work}/outputs_${case})
  set_tests_properties(robustness.outputs.${case} PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_240} SKIP_RETURN_CODE 77
                       LABELS robustness)
endforeach()

# Input faults: misread numbers, a two-pass input that is a pipe, huge
# feature indices, --l2 on huge and tiny values.
if(OSTRA_SANITIZE)
  set(ostra_limit_memory 0)
else()
  set(ostra_limit_memory 1)
endif()
foreach(case misread_numbers tfidf_one_pass transform_claims l2_range)
  add_test(NAME robustness.input.${case}
    COMMAND ${ostra_rob}/input_faults.sh ${case} ${ostra_rob_work}/input_${case}
            ${ostra_limit_memory} ${MPIEXEC_EXECUTABLE} $<TARGET_FILE:ostrafit>
            $<TARGET_FILE:ostrascore> $<TARGET_FILE:ostrapredict> $<TARGET_FILE:ostraprep>
            ${OSTRA_MPIEXEC_FLAGS})
  set_tests_properties(robustness.input.${case} PROPERTIES PROCESSORS 2 ENVIRONMENT ${ostra_rob_env}
                     TIMEOUT ${ostra_timeout_240} LABELS "robustness;mpi")
endforeach()

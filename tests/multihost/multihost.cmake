# Training across three hosts simulated as network namespaces (root only;
# CTest reports the test skipped otherwise). Not under the sanitizers, where
# the daemons and ranks of three hosts would not fit the time-out.
if(TARGET gen_data AND NOT OSTRA_SANITIZE AND NOT OSTRA_TSAN)
  add_executable(multihost_model_check ${CMAKE_CURRENT_LIST_DIR}/model_check.cpp)
  add_test(NAME multihost.train_across_namespaces
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/multihost_test.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/multihost_work
                   ${MPIEXEC_EXECUTABLE}
                   $<TARGET_FILE:ostrafit>
                   $<TARGET_FILE:ostrascore>
                   $<TARGET_FILE:gen_data>
                   $<TARGET_FILE:multihost_model_check>
                   ${PROJECT_SOURCE_DIR}/scripts/netns_rsh.sh
                   ${CMAKE_CURRENT_LIST_DIR}/rank_where.sh
                   ${OSTRA_MPIEXEC_FLAGS})
  # The script bounds every run itself; this is the last resort. It runs
  # alone: it uses fixed namespace names, and its time-outs assume the cores are free.
  set_tests_properties(multihost.train_across_namespaces PROPERTIES
                       SKIP_RETURN_CODE 77 TIMEOUT 170 RUN_SERIAL TRUE
                       LABELS "mpi;multihost")
endif()

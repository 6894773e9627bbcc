add_executable(test_predict predict_scoring_test.cpp predict_topk_test.cpp predict_metrics_test.cpp predict_ostrapredict_test.cpp predict_export_test.cpp predict_driver_test.cpp predict_region_error_test.cpp predict_explain_test.cpp predict_frequency_test.cpp predict_label_join_test.cpp)
target_link_libraries(test_predict PRIVATE ostra_predict GTest::gtest_main)
# The driver tests run the program itself.
add_dependencies(test_predict ostrascore)
target_compile_definitions(test_predict PRIVATE OSTRASCORE_PATH="$<TARGET_FILE:ostrascore>")
gtest_discover_tests(test_predict TEST_PREFIX "predict." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
add_dependencies(test_predict ostrapredict)
target_compile_definitions(test_predict PRIVATE OSTRAPREDICT_PATH="$<TARGET_FILE:ostrapredict>")
add_dependencies(test_predict ostraeval)
target_compile_definitions(test_predict PRIVATE OSTRAEVAL_PATH="$<TARGET_FILE:ostraeval>")

# The field's files end to end: an XC fixture prepared, trained, predicted
# and evaluated in its own label indices.
add_test(NAME predict.xc_end_to_end
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/xc/xc_end_to_end.sh $<TARGET_FILE:ostraprep>
          $<TARGET_FILE:ostrafit> $<TARGET_FILE:ostrapredict> $<TARGET_FILE:ostraeval>
          $<TARGET_FILE:ostrascore> ${CMAKE_CURRENT_BINARY_DIR}/xc_end_to_end
          ${MPIEXEC_EXECUTABLE} ${OSTRA_MPIEXEC_FLAGS})
set_tests_properties(predict.xc_end_to_end PROPERTIES TIMEOUT 300 LABELS mpi)

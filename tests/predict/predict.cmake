add_executable(test_predict predict_scoring_test.cpp predict_topk_test.cpp predict_metrics_test.cpp predict_ostrapredict_test.cpp predict_export_test.cpp predict_driver_test.cpp)
target_link_libraries(test_predict PRIVATE ostra_predict GTest::gtest_main)
target_include_directories(test_predict PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model)
# The driver tests run the program itself.
add_dependencies(test_predict ostrascore)
target_compile_definitions(test_predict PRIVATE OSTRASCORE_PATH="$<TARGET_FILE:ostrascore>")
gtest_discover_tests(test_predict DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
add_dependencies(test_predict ostrapredict)
target_compile_definitions(test_predict PRIVATE OSTRAPREDICT_PATH="$<TARGET_FILE:ostrapredict>")

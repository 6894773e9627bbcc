add_executable(test_model_store model_store_codec_test.cpp model_store_loader_test.cpp
               model_store_writer_test.cpp model_edit_test.cpp run_record_test.cpp)
target_link_libraries(test_model_store PRIVATE ostra_model GTest::gtest_main)
gtest_discover_tests(test_model_store TEST_PREFIX "model." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

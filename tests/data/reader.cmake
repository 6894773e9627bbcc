add_executable(test_reader reader_test.cpp)
target_link_libraries(test_reader PRIVATE ostra_data GTest::gtest_main)
gtest_discover_tests(test_reader TEST_PREFIX "data." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

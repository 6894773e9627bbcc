add_executable(test_reader reader_test.cpp)
target_link_libraries(test_reader PRIVATE ostra_data GTest::gtest_main)
gtest_discover_tests(test_reader DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

add_executable(test_reader reader_test.cpp parallel_reader_test.cpp names_file_test.cpp)
target_link_libraries(test_reader PRIVATE ostra_data GTest::gtest_main)
# The parallel reader's tests read many tiny blocks: threads that spin between
# them would take the cores of a shared machine from the one that reads.
gtest_discover_tests(test_reader TEST_PREFIX "data." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 120 ENVIRONMENT OMP_WAIT_POLICY=passive)

add_executable(test_options options_test.cpp class_order_test.cpp)
target_link_libraries(test_options PRIVATE ostra_options GTest::gtest_main)
gtest_discover_tests(test_options TEST_PREFIX "train." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

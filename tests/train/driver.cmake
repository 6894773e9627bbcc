# Tests of the trainer driver: the model directory writer (no MPI needed) and
# end-to-end runs of ostrafit under mpiexec.
add_executable(driver_writer_tests ${CMAKE_CURRENT_LIST_DIR}/driver_writer_test.cpp)
target_include_directories(driver_writer_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(driver_writer_tests PRIVATE ostra_driver GTest::gtest_main)
gtest_discover_tests(driver_writer_tests TEST_PREFIX "driver." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 60)

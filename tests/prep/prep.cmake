add_executable(test_prep prep_convert_test.cpp prep_transform_test.cpp prep_number_test.cpp)
target_link_libraries(test_prep PRIVATE ostra_prep GTest::gtest_main)
gtest_discover_tests(test_prep DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

# The program itself: usage and status as a user sees them.
add_test(NAME prep.program.usage COMMAND ostraprep --help)
set_tests_properties(prep.program.usage PROPERTIES TIMEOUT 20
  PASS_REGULAR_EXPRESSION "^Usage: ostraprep \\[options\\] input output\n")
add_test(NAME prep.program.missing_input
  COMMAND ostraprep --from xc ${CMAKE_CURRENT_BINARY_DIR}/no-such.xc ${CMAKE_CURRENT_BINARY_DIR}/out.txt)
set_tests_properties(prep.program.missing_input PROPERTIES TIMEOUT 20 WILL_FAIL TRUE)

# A disk that fills up while the output grows (root only: a small tmpfs).
add_test(NAME prep.program.full_disk
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../robustness/prep_full_disk.sh $<TARGET_FILE:ostraprep>
          ${CMAKE_CURRENT_BINARY_DIR}/full_disk)
set_tests_properties(prep.program.full_disk PROPERTIES TIMEOUT 90 SKIP_RETURN_CODE 77)

add_executable(test_prep prep_convert_test.cpp prep_transform_test.cpp prep_number_test.cpp)
target_link_libraries(test_prep PRIVATE ostra_prep GTest::gtest_main)
gtest_discover_tests(test_prep TEST_PREFIX "prep." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

# The program itself: usage and status as a user sees them.
ostra_output_test(prep.program.usage 0 "Usage: ostraprep \\[options\\] input output\n.*"
                  $<TARGET_FILE:ostraprep> --help)
# Run in the test's build folder, which holds no file of that name.
ostra_output_test(prep.program.missing_input 1 "cannot open no-such.xc: No such file or directory\n"
                  $<TARGET_FILE:ostraprep> --from xc no-such.xc out.txt)

# A disk that fills up while the output grows (root only: a small tmpfs).
add_test(NAME prep.program.full_disk
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../robustness/prep_full_disk.sh $<TARGET_FILE:ostraprep>
          ${CMAKE_CURRENT_BINARY_DIR}/full_disk)
set_tests_properties(prep.program.full_disk PROPERTIES TIMEOUT 90 SKIP_RETURN_CODE 77)

# Tests of the trainer driver: the model directory writer (no MPI needed) and
# end-to-end runs of ostrafit under mpiexec.
add_executable(driver_writer_tests ${CMAKE_CURRENT_LIST_DIR}/driver_writer_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/run_directory_test.cpp)
target_link_libraries(driver_writer_tests PRIVATE ostra_driver GTest::gtest_main)
gtest_discover_tests(driver_writer_tests TEST_PREFIX "train.driver." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 60)

# Each case is one mpiexec run of a second or so; timeout(1) inside the test
# kills a hung run, the CTest TIMEOUT is the last resort.
list(JOIN OSTRA_MPIEXEC_FLAGS " " ostra_mpiexec_flags_text)
add_executable(driver_mpi_tests ${CMAKE_CURRENT_LIST_DIR}/driver_mpi_test.cpp)
target_link_libraries(driver_mpi_tests PRIVATE GTest::gtest_main)
target_compile_definitions(driver_mpi_tests PRIVATE
  OSTRA_MPIEXEC="${MPIEXEC_EXECUTABLE}"
  OSTRA_MPIEXEC_FLAGS="${ostra_mpiexec_flags_text}"
  OSTRAFIT="$<TARGET_FILE:ostrafit>")
add_dependencies(driver_mpi_tests ostrafit)
gtest_discover_tests(driver_mpi_tests TEST_PREFIX "train.driver.mpi." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 120 LABELS mpi PROCESSORS 2)

# Every program prints one version line, the project's, with status 0.
foreach(program ${OSTRA_PROGRAMS})
  ostra_output_test(version.${program} 0 "${program} ${PROJECT_VERSION}\n"
                    $<TARGET_FILE:${program}> --version)
endforeach()

# The trainer built without MPI, against this build's trainer in one
# process. A second configuration of the trainer alone; its memory safety
# is the one-process path the sanitizer build tests above.
if(NOT OSTRA_SANITIZE AND NOT OSTRA_TSAN)
  set(ostra_no_mpi_build ${PROJECT_BINARY_DIR}/no_mpi)
  add_test(NAME train.driver.no_mpi.build
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${ostra_no_mpi_build}
            -DBUILD_TYPE=${CMAKE_BUILD_TYPE} -DCXX=${CMAKE_CXX_COMPILER}
            -P ${CMAKE_CURRENT_LIST_DIR}/no_mpi_build.cmake)
  set_tests_properties(train.driver.no_mpi.build PROPERTIES
    TIMEOUT 600 FIXTURES_SETUP ostra_no_mpi LABELS no_mpi COST 30)
  add_executable(driver_no_mpi_tests ${CMAKE_CURRENT_LIST_DIR}/driver_no_mpi_test.cpp)
  target_link_libraries(driver_no_mpi_tests PRIVATE GTest::gtest_main)
  target_compile_definitions(driver_no_mpi_tests PRIVATE
    OSTRA_MPIEXEC="${MPIEXEC_EXECUTABLE}"
    OSTRA_MPIEXEC_FLAGS="${ostra_mpiexec_flags_text}"
    OSTRAFIT="$<TARGET_FILE:ostrafit>"
    OSTRAFIT_NO_MPI="${ostra_no_mpi_build}/train/ostrafit")
  add_dependencies(driver_no_mpi_tests ostrafit)
  gtest_discover_tests(driver_no_mpi_tests TEST_PREFIX "train.driver.no_mpi." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED ostra_no_mpi LABELS no_mpi)
endif()

# An interrupted run's line, and the resume it points to.
add_test(NAME train.driver.interrupt_notice
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/interrupt_notice.sh $<TARGET_FILE:ostrafit>
          ${CMAKE_CURRENT_BINARY_DIR}/interrupt_notice_work)
set_tests_properties(train.driver.interrupt_notice PROPERTIES TIMEOUT 180)

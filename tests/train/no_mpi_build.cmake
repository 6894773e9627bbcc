# Builds the trainer as a machine without MPI gets it: the source tree
# configured with -DOSTRA_MPI=OFF into BINARY, the ostrafit target only.
#   cmake -DSOURCE=... -DBINARY=... -DBUILD_TYPE=... -DCXX=... -P no_mpi_build.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
          -DCMAKE_CXX_COMPILER=${CXX} -DOSTRA_MPI=OFF -DOSTRA_TESTS=OFF -DOSTRA_BENCH=OFF
          -DOSTRA_PYTHON_MODULE=OFF
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target ostrafit --parallel 4
                COMMAND_ERROR_IS_FATAL ANY)

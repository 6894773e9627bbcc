# The Python package's tests, run with Debian's pytest on the package the
# build puts in <build>/python.
if(OSTRA_PYTHON_MODULE)
  string(REPLACE ";" " " ostra_python_mpi_flags "${OSTRA_MPIEXEC_FLAGS}")
  set(ostra_python_env
    PYTHONPATH=${PROJECT_BINARY_DIR}/python
    OSTRA_FIT=$<TARGET_FILE:ostrafit>
    OSTRA_SCORE=$<TARGET_FILE:ostrascore>
    OSTRA_PREDICT=$<TARGET_FILE:ostrapredict>
    OSTRA_PREP=$<TARGET_FILE:ostraprep>
    OSTRA_MPIEXEC=${MPIEXEC_EXECUTABLE}
    "OSTRA_MPIEXEC_FLAGS=${ostra_python_mpi_flags}")
  if(OSTRA_SANITIZE)
    # The interpreter is not built with the sanitizers: their run-times
    # must be loaded first, and the leak check stays off for the
    # interpreter's own allocations at exit. The programs the tests start
    # run without these settings.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE ostra_asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                    OUTPUT_VARIABLE ostra_ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND ostra_python_env "LD_PRELOAD=${ostra_asan} ${ostra_ubsan}"
         ASAN_OPTIONS=detect_leaks=0)
  endif()
  add_test(NAME python.pytest
    COMMAND ${CMAKE_COMMAND} -E env ${ostra_python_env}
            ${OSTRA_PYTHON} -m pytest -q -p no:cacheprovider
            --basetemp=${CMAKE_CURRENT_BINARY_DIR}/pytest-tmp ${CMAKE_CURRENT_LIST_DIR})
  # COST: the longest tests start first under ctest -j, also without the
  # timings of an earlier run.
  set_tests_properties(python.pytest PROPERTIES TIMEOUT 300 LABELS python COST 20 PROCESSORS 2)

  # The package as pip installs it: a wheel into a fresh virtual
  # environment, and the tests above against the installed copy; the
  # programs the wheel puts on the environment's PATH. The wheel builds the
  # extension and the programs on its own (without the sanitizers).
  if(NOT OSTRA_SANITIZE AND NOT OSTRA_TSAN)
    list(FILTER ostra_python_env EXCLUDE REGEX "^PYTHONPATH=")
    add_test(NAME python.wheel
      COMMAND ${CMAKE_COMMAND} -E env ${ostra_python_env}
              ${OSTRA_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/wheel_install.py ${PROJECT_SOURCE_DIR}
              ${PROJECT_VERSION} ${OSTRA_PROGRAMS})
    set_tests_properties(python.wheel PROPERTIES TIMEOUT 900 LABELS python COST 60 PROCESSORS 2)
  endif()
endif()

# The Python package's tests, run with Debian's pytest on the package the
# build puts in <build>/python.
if(OSTRA_PYTHON_MODULE)
  string(REPLACE ";" " " ostra_python_mpi_flags "${OSTRA_MPIEXEC_FLAGS}")
  set(ostra_python_env
    PYTHONPATH=${PROJECT_BINARY_DIR}/python
    OSTRA_FIT=$<TARGET_FILE:ostrafit>
    OSTRA_SCORE=$<TARGET_FILE:ostrascore>
    OSTRA_MPIEXEC=${MPIEXEC_EXECUTABLE}
    "OSTRA_MPIEXEC_FLAGS=${ostra_python_mpi_flags}")
  add_test(NAME python.pytest
    COMMAND ${CMAKE_COMMAND} -E env ${ostra_python_env}
            ${OSTRA_PYTHON} -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(python.pytest PROPERTIES TIMEOUT 300 LABELS python)
endif()

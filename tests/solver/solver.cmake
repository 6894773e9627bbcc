# Tests of the class solver: toolkit, set-up, candidate search, descent.
add_executable(solver_tests
  ${CMAKE_CURRENT_LIST_DIR}/solver_toolkit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solver_setup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solver_search_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solver_cd_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solver_twin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solver_seed_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/random_source_test.cpp
)
target_link_libraries(solver_tests PRIVATE ostra_solver GTest::gtest_main)
gtest_discover_tests(solver_tests TEST_PREFIX "solver." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 60)

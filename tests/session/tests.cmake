# A run in this process: the session, its watchers and the headless display.
quarvel_gtest(session_tests tests/session/session_test.cpp tests/session/pacer_test.cpp)
target_link_libraries(session_tests PRIVATE quarvel_core)
if(TARGET session_tests)
  target_compile_definitions(session_tests PRIVATE QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE")
  if(QUARVEL_DOS)
    add_dependencies(session_tests quarvel_exe)
  endif()
endif()

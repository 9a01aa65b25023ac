# What a person types: DOS's keys, the terminal's escape sequences, the host
# keys, and the pace meter and progress line they read.
if(QUARVEL_TERMINAL)
  quarvel_gtest(live_tests tests/live/keys_test.cpp tests/live/host_controls_test.cpp)
  target_link_libraries(live_tests PRIVATE quarvel_core quarvel_terminal_part)
endif()
if(TARGET live_tests)
  target_compile_definitions(live_tests PRIVATE QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE")
  if(QUARVEL_DOS)
    add_dependencies(live_tests quarvel_exe)
  endif()
endif()

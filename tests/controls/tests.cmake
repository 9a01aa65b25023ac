# What a person types: DOS's keys, the terminal's escape sequences, the host
# keys, the pace meter and progress line they read, and the live core that
# runs a shown show.
if(QUARVEL_TERMINAL)
  quarvel_gtest(controls_tests tests/controls/keys_test.cpp tests/controls/host_controls_test.cpp tests/controls/live_viewer_test.cpp)
  target_link_libraries(controls_tests PRIVATE quarvel_core quarvel_terminal_part)
  quarvel_uses_the_build(controls_tests)
endif()

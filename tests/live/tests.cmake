# What a person types: DOS's keys, the terminal's escape sequences, the host
# keys, the pace meter and progress line they read, and the live core that
# runs a shown show.
if(QUARVEL_TERMINAL)
  quarvel_gtest(live_tests tests/live/keys_test.cpp tests/live/host_controls_test.cpp tests/live/live_display_test.cpp)
  target_link_libraries(live_tests PRIVATE quarvel_core quarvel_terminal_part)
  quarvel_uses_the_build(live_tests)
endif()

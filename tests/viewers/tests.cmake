# The window (under Xvfb) and the terminal (in tmux), run as a person runs
# them, and the terminal's picture. The live ones take seconds each, hence
# a longer timeout than the other folders'.
if(QUARVEL_WINDOW AND QUARVEL_TERMINAL)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)  # the pointer's image
  add_executable(viewers_tests
    tests/viewers/terminal_picture_test.cpp
    tests/viewers/terminal_query_test.cpp
    tests/viewers/window_test.cpp
    tests/viewers/terminal_test.cpp
    tests/viewers/terminal_answers_test.cpp
    tests/viewers/xterm_test.cpp
    tests/support/live_tools.cpp
  )
  target_link_libraries(viewers_tests PRIVATE quarvel_test_support quarvel_core quarvel_terminal_part
    quarvel_system quarvel_pc PkgConfig::X11 PkgConfig::XFIXES PNG::PNG ZLIB::ZLIB)
  # Preloaded into quarvel by the pace tests; plain, as the sanitizers'
  # runtime would have to come first.
  add_library(slow_ticks MODULE tests/viewers/slow_ticks.cpp)
  target_compile_options(slow_ticks PRIVATE -fno-sanitize=all)
  target_link_options(slow_ticks PRIVATE -fno-sanitize=all)
  target_link_libraries(slow_ticks PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(viewers_tests slow_ticks)
  target_compile_definitions(viewers_tests PRIVATE QUARVEL_SLOW_TICKS="$<TARGET_FILE:slow_ticks>")
  quarvel_uses_the_build(viewers_tests)
  gtest_discover_tests(viewers_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")
endif()

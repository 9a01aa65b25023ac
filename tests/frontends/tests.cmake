# The front ends: frames, keys, the terminal's picture and the hooks of a
# run in this process; the window (under Xvfb), the terminal (in tmux) and
# the recorder run as a person runs them. The live ones take seconds each,
# hence a longer timeout than the other folders'.
# They need the window, the terminal and the recorder parts.
if(QUARVEL_WINDOW AND QUARVEL_TERMINAL AND QUARVEL_RECORDER)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)

  add_executable(frontends_tests
    tests/frontends/frame_test.cpp
    tests/frontends/numbered_screenshot_test.cpp
    tests/frontends/keys_test.cpp
    tests/frontends/terminal_picture_test.cpp
    tests/frontends/session_test.cpp
    tests/frontends/host_controls_test.cpp
    tests/frontends/recording_test.cpp
    tests/frontends/window_test.cpp
    tests/frontends/terminal_test.cpp
    tests/frontends/live_tools.cpp
    tests/frontends/decode_video.cpp
  )
  target_link_libraries(frontends_tests PRIVATE quarvel_test_support quarvel_frontends quarvel_terminal_part
    quarvel_recorder_part quarvel_system quarvel_pc
    PkgConfig::X11 PkgConfig::SWSCALE PNG::PNG)
  target_compile_definitions(frontends_tests PRIVATE
    QUARVEL_BINARY="$<TARGET_FILE:quarvel>"
    QUARVEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
    QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE"
    QUARVEL_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/frontends/lsan.supp")
  add_dependencies(frontends_tests quarvel)
  if(QUARVEL_DOS)
    add_dependencies(frontends_tests quarvel_exe)
  endif()
  gtest_discover_tests(frontends_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")
endif()

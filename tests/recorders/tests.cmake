# Recordings in every format, read back with FFmpeg's decoders.
if(QUARVEL_RECORDER)
  pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(recorders_tests
    tests/recorders/recording_test.cpp
    tests/recorders/decode_video.cpp
    tests/support/live_tools.cpp
  )
  target_link_libraries(recorders_tests PRIVATE quarvel_test_support quarvel_core quarvel_recorder_part
    quarvel_system quarvel_pc PkgConfig::SWSCALE PkgConfig::X11 PNG::PNG)
  quarvel_uses_the_build(recorders_tests)
  gtest_discover_tests(recorders_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")
endif()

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
  target_compile_definitions(recorders_tests PRIVATE
    QUARVEL_BINARY="$<TARGET_FILE:quarvel>"
    QUARVEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
    QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE"
    QUARVEL_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/support/lsan.supp")
  add_dependencies(recorders_tests quarvel)
  if(QUARVEL_DOS)
    add_dependencies(recorders_tests quarvel_exe)
  endif()
  gtest_discover_tests(recorders_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")
endif()

quarvel_gtest(runner_tests tests/runner/runner_test.cpp frames/screen_image.cpp)
target_link_libraries(runner_tests PRIVATE PNG::PNG)
target_compile_definitions(runner_tests PRIVATE
  QUARVEL_BINARY="$<TARGET_FILE:quarvel>" QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE")
add_dependencies(runner_tests quarvel)
if(QUARVEL_DOS)
  add_dependencies(runner_tests quarvel_exe)
endif()

# The parts: what a headless run maps, and broken modules; in a build that
# leaves parts out, what asking for one of them says. The test runs the
# runner's code in its own process too, so it exports its symbols to the
# parts as the runner does, and finds them beside itself in the build.
add_executable(parts_tests tests/runner/parts_test.cpp tests/runner/settings_test.cpp)
target_link_libraries(parts_tests PRIVATE quarvel_runner quarvel_test_support)
set_target_properties(parts_tests PROPERTIES ENABLE_EXPORTS ON)
target_compile_definitions(parts_tests PRIVATE QUARVEL_BINARY="$<TARGET_FILE:quarvel>"
  QUARVEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(parts_tests quarvel)
if(QUARVEL_DOS)
  add_dependencies(parts_tests quarvel_exe)
endif()
if(QUARVEL_WINDOW AND QUARVEL_TERMINAL AND QUARVEL_RECORDER AND QUARVEL_CPU386)
  target_compile_definitions(parts_tests PRIVATE QUARVEL_ALL_PARTS)
  add_library(quarvel_alien_part MODULE tests/runner/alien_part.cpp)
  target_compile_definitions(quarvel_alien_part PRIVATE ALIEN_VERSION="0.0.0-elsewhere")
  add_library(quarvel_no_entry_part MODULE tests/runner/alien_part.cpp)
  add_library(quarvel_planted_part MODULE tests/runner/alien_part.cpp)
  target_compile_definitions(quarvel_planted_part PRIVATE PLANTED_MARK="constructor-ran")
  set(aliens alien no_entry planted)
  # A part of a sanitizer build, which a plain runner must refuse to load.
  if(NOT QUARVEL_SANITIZE)
    add_library(quarvel_sanitized_part MODULE tests/runner/alien_part.cpp)
    target_compile_options(quarvel_sanitized_part PRIVATE -fsanitize=address)
    target_link_options(quarvel_sanitized_part PRIVATE -fsanitize=address)
    target_compile_definitions(parts_tests PRIVATE QUARVEL_SANITIZED_PART)
    list(APPEND aliens sanitized)
  endif()
  foreach(alien ${aliens})
    string(REPLACE "_" "-" file ${alien})
    target_include_directories(quarvel_${alien}_part PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(quarvel_${alien}_part PROPERTIES PREFIX "" OUTPUT_NAME quarvel-${file}-part
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    add_dependencies(parts_tests quarvel_${alien}_part)
  endforeach()
endif()
gtest_discover_tests(parts_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120
  ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")

find_package(GTest REQUIRED)
include(GoogleTest)

# The helpers tests share: a virtual PC, files and scratch directories, PNG
# files read back, programs of the build run as a user runs them, and
# children that run a test's code in surroundings of their own.
find_package(PNG REQUIRED)
add_library(quarvel_test_support STATIC
  tests/support/test_pc.cpp
  tests/support/files.cpp
  tests/support/eventually.cpp
  tests/support/png_file.cpp
  tests/runner/process.cpp
  tests/hostile/child_process.cpp)
target_include_directories(quarvel_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quarvel_test_support PUBLIC quarvel_host_platform quarvel_pc PNG::PNG GTest::gtest GTest::gtest_main)

# One gtest binary per folder of tests; each folder lists its sources.
# Tests see no display and no terminal of the person running them, so a
# run that picks its display itself finds none; the tests that need a
# display start one of their own (Xvfb, tmux).
function(quarvel_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE quarvel_test_support quarvel_system quarvel_pc)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")
endfunction()

# quarvel_uses_the_build(target): the test runs the build's quarvel or
# reads its QUARVEL.EXE, found through these names, and is built after them.
function(quarvel_uses_the_build target)
  target_compile_definitions(${target} PRIVATE
    QUARVEL_BINARY="$<TARGET_FILE:quarvel>"
    QUARVEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
    QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE"
    QUARVEL_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/support/lsan.supp")
  add_dependencies(${target} quarvel)
  if(QUARVEL_DOS)
    add_dependencies(${target} quarvel_exe)
  endif()
endfunction()

foreach(part pc host_os effects display pictures demo runner dos session controls frames recorders viewers tools cpu386 faults hostile fuzz install golden)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${part}/tests.cmake)
    include(tests/${part}/tests.cmake)
  endif()
endforeach()

# Hostile surroundings: a QUARVEL.EXE that is no readable file of the drive
# or changes while the demo runs, read-only and full drives, and names that
# try to leave the drive.
quarvel_gtest(hostile_tests
  tests/hostile/drive_test.cpp
  tests/hostile/open_beneath_test.cpp
  tests/faults/whole_run.cpp
  tests/faults/reference_show.cpp)

# The runner run as a user runs it, in the same surroundings.
quarvel_gtest(hostile_runner_tests
  tests/hostile/runner_surroundings_test.cpp
  tests/hostile/runner_options_test.cpp
  tests/faults/whole_run.cpp)
target_compile_definitions(hostile_runner_tests PRIVATE
  QUARVEL_BINARY="$<TARGET_FILE:quarvel>" MKQUARVEL_BINARY="$<TARGET_FILE:mkquarvel>"
  QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE")
add_dependencies(hostile_runner_tests quarvel mkquarvel)

# A whole headless run under valgrind's memcheck (not with the sanitizers,
# which valgrind cannot run beside).
if(QUARVEL_DOS AND NOT QUARVEL_SANITIZE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME valgrind_whole_run
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/hostile/valgrind_run.py $<TARGET_FILE:quarvel>
      ${CMAKE_BINARY_DIR})
  set_tests_properties(valgrind_whole_run PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

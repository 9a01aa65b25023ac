# The emulated 386: its MZ loader, small hand-assembled DOS programs, and
# the real QUARVEL.EXE against the native build, in process and through
# the runner. A whole show on the emulated CPU takes some seconds.
if(QUARVEL_DOS AND QUARVEL_CPU386)
  add_executable(cpu386_tests
    tests/cpu386/mz_loader_test.cpp
    tests/cpu386/guest_program_test.cpp
    tests/cpu386/guest_code_stores_test.cpp
    tests/cpu386/guest_far_transfers_test.cpp
    tests/cpu386/guest_word_copies_test.cpp
    tests/cpu386/real_mode_386_test.cpp
    tests/cpu386/opcode_sweep_test.cpp
    tests/cpu386/library_leaks.cpp
    tests/cpu386/same_show_test.cpp
    tests/cpu386/same_ticks_test.cpp
    tests/cpu386/runner_cpu_test.cpp
    tests/cpu386/runner_interruption_test.cpp)
  target_link_libraries(cpu386_tests PRIVATE quarvel_test_support quarvel_system quarvel_cpu386 quarvel_pc)
  target_compile_definitions(cpu386_tests PRIVATE
    QUARVEL_BINARY="$<TARGET_FILE:quarvel>" QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE"
    QUARVEL_DOS_PROPER_PATH="${QUARVEL_DOS_PROPER}")
  add_dependencies(cpu386_tests quarvel quarvel_exe)
  # As quarvel_gtest's, but with time for whole shows under the sanitizers.
  gtest_discover_tests(cpu386_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")
endif()

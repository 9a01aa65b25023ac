quarvel_gtest(runner_tests tests/runner/runner_test.cpp images/screen_image.cpp)
target_link_libraries(runner_tests PRIVATE PNG::PNG)
target_compile_definitions(runner_tests PRIVATE
  QUARVEL_BINARY="$<TARGET_FILE:quarvel>" QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE")
add_dependencies(runner_tests quarvel)
if(QUARVEL_DOS)
  add_dependencies(runner_tests quarvel_exe)
endif()

# The final screen is the same bits whatever the optimiser does: the system
# is built four ways, each runs the whole show, and the hashes must agree.
set(variant_hashes "")
foreach(variant O0 O2 O3 O2_contract)
  set(flags -${variant})
  if(variant STREQUAL "O2_contract")
    set(flags -O2 -ffp-contract=fast)
  endif()
  quarvel_system_library(quarvel_system_${variant})
  target_compile_options(quarvel_system_${variant} PRIVATE ${flags})
  add_executable(final_screen_hash_${variant} tests/runner/final_screen_hash.cpp)
  target_link_libraries(final_screen_hash_${variant} PRIVATE quarvel_system_${variant} quarvel_pc)
  list(APPEND variant_hashes $<TARGET_FILE:final_screen_hash_${variant}>)
endforeach()
# The hash is the final screen the x87 formulation of the warp gave, before
# its arithmetic became integers: the show has not changed by one bit.
add_test(NAME final_screen_same_in_every_build
  COMMAND ${CMAKE_COMMAND} -DBIOS=/usr/share/seabios/bios.bin -DDRIVE=${CMAKE_BINARY_DIR}
    -DEXPECTED=ca07df6c10a05f9c
    "-DPROGRAMS=${variant_hashes}" -P ${CMAKE_SOURCE_DIR}/tests/runner/same_output.cmake)

# The parts: what a headless run maps, and broken modules; in a build that
# leaves parts out, what asking for one of them says. The test runs the
# runner's code in its own process too, so it exports its symbols to the
# parts as the runner does, and finds them beside itself in the build.
add_executable(parts_tests tests/runner/parts_test.cpp)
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
  foreach(alien alien no_entry)
    string(REPLACE "_" "-" file ${alien})
    target_include_directories(quarvel_${alien}_part PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(quarvel_${alien}_part PROPERTIES PREFIX "" OUTPUT_NAME quarvel-${file}-part
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endforeach()
  add_dependencies(parts_tests quarvel_alien_part quarvel_no_entry_part)
endif()
gtest_discover_tests(parts_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120
  ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")

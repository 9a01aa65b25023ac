# The golden show (tests/golden/golden.cmake): the build's QUARVEL.EXE run
# on both paths against the committed digests and picture, by the system as
# the build makes it and built four more ways: the show must be the same
# bits whatever the optimiser or contraction does.
if(QUARVEL_DOS)
  add_executable(show_dump tests/golden/show_dump.cpp)
  target_link_libraries(show_dump PRIVATE quarvel_system quarvel_pc)
  set(golden_dumps $<TARGET_FILE:show_dump>)
  foreach(variant O0 O2 O3 O2_contract)
    set(flags -${variant})
    if(variant STREQUAL "O2_contract")
      set(flags -O2 -ffp-contract=fast)
    endif()
    quarvel_system_library(quarvel_system_${variant})
    target_compile_options(quarvel_system_${variant} PRIVATE ${flags})
    add_executable(show_dump_${variant} tests/golden/show_dump.cpp)
    target_link_libraries(show_dump_${variant} PRIVATE quarvel_system_${variant} quarvel_pc)
    list(APPEND golden_dumps $<TARGET_FILE:show_dump_${variant}>)
  endforeach()

  add_executable(screen_diff tests/golden/screen_diff.cpp)
  target_link_libraries(screen_diff PRIVATE quarvel_test_support quarvel_pictures_import)

  add_test(NAME golden_show
    COMMAND ${CMAKE_COMMAND} "-DDUMPS=${golden_dumps}" -DDIFF=$<TARGET_FILE:screen_diff>
      -DBIOS=/usr/share/seabios/bios.bin -DDRIVE=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_BINARY_DIR}/golden
      -DGOLDEN=${CMAKE_SOURCE_DIR}/tests/golden/show.sha256 -DPICTURE=${CMAKE_SOURCE_DIR}/docs/final-show.png
      -DMODE=check -P ${CMAKE_SOURCE_DIR}/tests/golden/golden.cmake)
endif()

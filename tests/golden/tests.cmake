# The golden show (tests/golden/golden.cmake): the build's QUARVEL.EXE run
# on both paths against the committed digests.
if(QUARVEL_DOS)
  add_executable(show_dump tests/golden/show_dump.cpp)
  target_link_libraries(show_dump PRIVATE quarvel_system quarvel_pc)
  add_test(NAME golden_show
    COMMAND ${CMAKE_COMMAND} -DDUMP=$<TARGET_FILE:show_dump> -DBIOS=/usr/share/seabios/bios.bin
      -DDRIVE=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_BINARY_DIR}/golden -DGOLDEN=${CMAKE_SOURCE_DIR}/tests/golden/show.sha256
      -DMODE=check -P ${CMAKE_SOURCE_DIR}/tests/golden/golden.cmake)
endif()

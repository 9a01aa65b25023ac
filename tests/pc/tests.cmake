# The virtual PC's devices, each tested on its own.
quarvel_gtest(pc_tests
  tests/pc/adapter_test.cpp
  tests/pc/video_bios_test.cpp
  tests/pc/vbe_test.cpp
  tests/pc/rom_test.cpp
  tests/pc/dos_files_test.cpp
  tests/pc/dos_process_test.cpp
  tests/pc/bus_clock_test.cpp
  tests/pc/text_screen_test.cpp
  tests/pc/video_rom_test.cpp
)
target_compile_definitions(pc_tests PRIVATE QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE")
if(QUARVEL_DOS)
  add_dependencies(pc_tests quarvel_exe)
endif()

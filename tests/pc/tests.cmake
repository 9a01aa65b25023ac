# The virtual PC's devices, each tested on its own.
quarvel_gtest(pc_tests
  tests/pc/adapter_test.cpp
  tests/pc/video_bios_test.cpp
  tests/pc/rom_test.cpp
  tests/pc/dos_files_test.cpp
  tests/pc/dos_process_test.cpp
)

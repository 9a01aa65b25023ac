# The virtual PC: adapter, video BIOS, ROMs, DOS services with their drives,
# bus clock. It needs nothing beyond the standard library and the one file
# reader (below); the directory drive needs Linux's file system calls and
# is left out where there are none (the memory drive serves there).
add_library(quarvel_pc STATIC
  pc/adapter.cpp
  pc/adapter_model.cpp
  pc/video_bios.cpp
  pc/rom.cpp
  pc/firmware.cpp
  pc/video_rom.cpp
  pc/bus_clock.cpp
  pc/virtual_dos.cpp
  pc/console_transcript.cpp
  pc/dos_names.cpp
  pc/memory_drive.cpp
)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_sources(quarvel_pc PRIVATE pc/directory_drive.cpp)
endif()
target_include_directories(quarvel_pc PUBLIC ${CMAKE_SOURCE_DIR})
# The ROM images are read through the host's one file reader, which
# refuses anything but a regular file unread; the web page compiles it in
# itself.
if(NOT EMSCRIPTEN)
  target_link_libraries(quarvel_pc PUBLIC quarvel_host_os)
endif()

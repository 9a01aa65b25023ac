# The emulated 386 that runs the real QUARVEL.EXE on the virtual PC, on
# Debian's Unicorn engine (libunicorn-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)

add_library(quarvel_cpu386 STATIC
  pc/cpu386/conventional_memory.cpp
  pc/cpu386/mz_loader.cpp
  pc/cpu386/dos_memory.cpp
  pc/cpu386/dos_interrupt.cpp
  pc/cpu386/cpu386.cpp
)
target_include_directories(quarvel_cpu386 PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quarvel_cpu386 PUBLIC quarvel_pc PkgConfig::UNICORN)

# The emulated 386 that runs the real QUARVEL.EXE on the virtual PC, on
# Debian's Unicorn engine (libunicorn-dev). It uses the virtual PC of
# whoever loads it, so it links none of its own; runner/runner.cmake makes
# it a part, and tests link quarvel_pc beside it.
pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)
set(QUARVEL_CPU386_SOURCES
  pc/cpu386/conventional_memory.cpp
  pc/cpu386/mz_loader.cpp
  pc/cpu386/dos_memory.cpp
  pc/cpu386/dos_interrupt.cpp
  pc/cpu386/code_segment.cpp
  pc/cpu386/opcode_map.cpp
  pc/cpu386/system_registers.cpp
  pc/cpu386/cpu386.cpp
  pc/cpu386/store_path.cpp
  pc/cpu386/word_copy.cpp
)

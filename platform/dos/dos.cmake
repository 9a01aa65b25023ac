# The DOS build: the system and platform/dos/ compiled as 16-bit real-mode
# code by custom commands, so that no host flag (sanitizers,
# CMAKE_CXX_FLAGS_<CONFIG>) reaches them, and linked by quarvel.ld into the
# MZ executable proper ${QUARVEL_DOS_PROPER}, target quarvel_dos_proper.
# quarvel_dos_executable() builds other DOS programs (tests) the same way.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(quarvel_dos_default_cxx "${CMAKE_CXX_COMPILER}")
else()
  find_program(quarvel_dos_default_cxx NAMES g++ REQUIRED)
endif()
set(QUARVEL_DOS_CXX "${quarvel_dos_default_cxx}" CACHE FILEPATH "g++ used for the DOS build")
find_program(QUARVEL_DOS_LD NAMES ld.bfd ld REQUIRED)
find_program(QUARVEL_DOS_OBJCOPY NAMES objcopy REQUIRED)
find_program(QUARVEL_DOS_OBJDUMP NAMES objdump REQUIRED)
find_program(QUARVEL_DOS_SIZE NAMES size REQUIRED)
find_program(QUARVEL_DOS_NM NAMES nm REQUIRED)

execute_process(COMMAND ${QUARVEL_DOS_CXX} -print-file-name=include
  OUTPUT_VARIABLE quarvel_dos_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)

set(QUARVEL_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(QUARVEL_DOS_PROPER_SIZE ${QUARVEL_PROPER_SIZE})
# Makefile generators don't create the directories of custom outputs.
file(MAKE_DIRECTORY ${QUARVEL_DOS_DIR}/obj)

# Real mode on any 386, with or without an x87: -mno-80387 keeps the
# compiler from emitting a single x87 instruction (a floating-point
# operation would become a call to a library the link does not have).
# Only GCC's own freestanding headers (stdint.h, stddef.h) are visible. No CET, no stack protector, no unwind
# tables, no guards around statics: nothing that needs a runtime library.
# A stack alignment of 4 spares main the code that realigns ESP.
set(QUARVEL_DOS_FLAGS
  -std=c++20 -m16 -march=i386 -mno-80387 -ffreestanding
  -nostdinc -isystem ${quarvel_dos_gcc_include} -I${CMAKE_SOURCE_DIR}
  -Os -fno-exceptions -fno-rtti -fno-pic -fno-pie
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fno-threadsafe-statics -fcf-protection=none -mpreferred-stack-boundary=2
  -ffunction-sections -fdata-sections
  -Wall -Wextra)
if(CMAKE_COMPILE_WARNING_AS_ERROR)
  list(APPEND QUARVEL_DOS_FLAGS -Werror)
endif()

# The warp runs eight passes of 480 rows of 64-bit integer arithmetic on a
# 32-bit processor: its folder is built for speed (inlined helpers, no
# calls with 64-bit arguments on the stack), at -O2, which of -O1, -O2 and
# -O3 leaves the fewest instructions and stores, and every store is dear
# on the emulated 386. The rows' copies and fills go four bytes at a time,
# where the compiler would inline them a byte at a time.
set(QUARVEL_DOS_EFFECTS_FLAGS -O2 -mstringop-strategy=rep_4byte)

set(QUARVEL_DOS_PLATFORM_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/dos/start.S
  ${CMAKE_SOURCE_DIR}/platform/dos/dos_machine.cpp
  ${CMAKE_SOURCE_DIR}/platform/dos/dos_calls.cpp
  ${CMAKE_SOURCE_DIR}/platform/dos/dos_heap.cpp
  ${CMAKE_SOURCE_DIR}/platform/dos/memory_functions.cpp
  ${CMAKE_SOURCE_DIR}/platform/dos/long_division.cpp)

# One object per source under dos/obj/, made once however many programs
# use it.
function(quarvel_dos_object source result)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" stem ${relative})
  set(object ${QUARVEL_DOS_DIR}/obj/${stem}.o)
  get_property(made GLOBAL PROPERTY quarvel_dos_objects)
  if(NOT object IN_LIST made)
    set(extra "")
    if(relative MATCHES "^effects/")
      set(extra ${QUARVEL_DOS_EFFECTS_FLAGS})
    endif()
    add_custom_command(OUTPUT ${object}
      COMMAND ${QUARVEL_DOS_CXX} ${QUARVEL_DOS_FLAGS} ${extra} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "DOS: compiling ${relative}"
      VERBATIM)
    set_property(GLOBAL APPEND PROPERTY quarvel_dos_objects ${object})
  endif()
  set(${result} ${object} PARENT_SCOPE)
endfunction()

# quarvel_dos_executable(TARGET name OUTPUT file SOURCES ...): links the
# sources and the DOS back end into an MZ file of exactly
# QUARVEL_DOS_PROPER_SIZE bytes,
# with name.elf, name.map (link map) and name.lst (16-bit disassembly)
# beside it, and prints its sizes. The linker script's ASSERTs stop the
# build when the code outgrows it.
function(quarvel_dos_executable)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT" "SOURCES")
  get_filename_component(directory ${arg_OUTPUT} DIRECTORY)
  file(MAKE_DIRECTORY ${directory})
  get_filename_component(stem ${arg_OUTPUT} NAME_WE)
  set(elf ${directory}/${stem}.elf)
  set(map ${directory}/${stem}.map)
  set(listing ${directory}/${stem}.lst)
  set(script ${CMAKE_SOURCE_DIR}/platform/dos/quarvel.ld)
  set(report ${CMAKE_SOURCE_DIR}/platform/dos/report_executable.cmake)

  set(sources ${arg_SOURCES} ${QUARVEL_DOS_PLATFORM_SOURCES})
  list(REMOVE_DUPLICATES sources)
  set(objects "")
  foreach(source ${sources})
    quarvel_dos_object(${source} object)
    list(APPEND objects ${object})
  endforeach()

  add_custom_command(OUTPUT ${elf} ${map}
    COMMAND ${QUARVEL_DOS_LD} -m elf_i386 -T ${script} --gc-sections
      --orphan-handling=error --no-warn-rwx-segments
      --defsym=PROPER_SIZE=${QUARVEL_DOS_PROPER_SIZE} -Map=${map} -o ${elf} ${objects}
    DEPENDS ${objects} ${script}
    COMMENT "DOS: linking ${stem}.elf"
    VERBATIM)
  add_custom_command(OUTPUT ${arg_OUTPUT} ${listing}
    COMMAND ${QUARVEL_DOS_OBJCOPY} -O binary --pad-to ${QUARVEL_DOS_PROPER_SIZE} ${elf} ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DSIZE=${QUARVEL_DOS_SIZE} -DNM=${QUARVEL_DOS_NM}
      -DOBJDUMP=${QUARVEL_DOS_OBJDUMP} -DELF=${elf} -DLISTING=${listing}
      -DEXE=${arg_OUTPUT} -DFILE_SIZE=${QUARVEL_DOS_PROPER_SIZE} -P ${report}
    DEPENDS ${elf} ${report}
    COMMENT "DOS: writing ${stem}.exe"
    VERBATIM)
  add_custom_target(${arg_TARGET} ALL DEPENDS ${arg_OUTPUT})
endfunction()

set(QUARVEL_DOS_PROPER ${QUARVEL_DOS_DIR}/quarvel-proper.exe)
set(QUARVEL_DOS_PROPER_ELF ${QUARVEL_DOS_DIR}/quarvel-proper.elf)
quarvel_dos_executable(TARGET quarvel_dos_proper OUTPUT ${QUARVEL_DOS_PROPER}
  SOURCES ${QUARVEL_SYSTEM_SOURCES})

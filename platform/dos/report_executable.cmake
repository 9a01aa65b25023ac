# Reports on a DOS executable after linking: its sections (as `size` prints
# them), how many of its FILE_SIZE bytes the header and load image take,
# the heap left in the segment, and a 16-bit disassembly in LISTING.
# Fails when the padded file EXE is not exactly FILE_SIZE bytes.
execute_process(COMMAND ${SIZE} -A ${ELF} OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(name ${EXE} NAME)
message(STATUS "${name} sections:\n${sections}")

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(symbol HEADER_SIZE PROPER_SIZE __image_end __heap_start __heap_end)
  if(NOT symbols MATCHES "([0-9a-f]+) [A-Za-z] ${symbol}\n")
    message(FATAL_ERROR "${ELF} has no symbol ${symbol}")
  endif()
  math(EXPR value_${symbol} "0x${CMAKE_MATCH_1}")
endforeach()
if(NOT value_PROPER_SIZE EQUAL FILE_SIZE)
  message(FATAL_ERROR "the linker script's PROPER_SIZE is ${value_PROPER_SIZE}, the build's ${FILE_SIZE}")
endif()
math(EXPR used "${value_HEADER_SIZE} + ${value___image_end}")
math(EXPR spare "${FILE_SIZE} - ${used}")
math(EXPR heap "${value___heap_end} - ${value___heap_start}")
message(STATUS "${name}: ${used} of ${FILE_SIZE} bytes used, ${spare} spare; heap ${heap} bytes")

file(SIZE ${EXE} written)
if(NOT written EQUAL FILE_SIZE)
  message(FATAL_ERROR "${EXE} is ${written} bytes, not ${FILE_SIZE}")
endif()

execute_process(COMMAND ${OBJDUMP} -d -M i8086 ${ELF} OUTPUT_FILE ${LISTING} COMMAND_ERROR_IS_FATAL ANY)

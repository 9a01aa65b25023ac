# Fails when the DOS executable ELF holds a single x87 instruction: the
# program runs on any 386, with or without a coprocessor. Disassembles the
# code with OBJDUMP as 16-bit code and looks at every mnemonic.
execute_process(COMMAND ${OBJDUMP} -d -M i8086 --no-show-raw-insn ${ELF}
  OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${listing}")
set(instructions 0)
set(x87 "")
foreach(line IN LISTS lines)
  # "  1a2b:<TAB>mnemonic operands"
  if(line MATCHES "^ *[0-9a-f]+:\t([a-z0-9.]+)")
    math(EXPR instructions "${instructions} + 1")
    set(mnemonic ${CMAKE_MATCH_1})
    # Every x87 mnemonic starts with f (fld, fstp, fninit, fnstcw, ...), or
    # is wait; fs alone is a segment prefix.
    if((mnemonic MATCHES "^f" AND NOT mnemonic STREQUAL "fs") OR mnemonic STREQUAL "wait")
      list(APPEND x87 "${line}")
    endif()
  endif()
endforeach()
if(instructions LESS 500)
  message(FATAL_ERROR "${ELF}: only ${instructions} instructions disassembled; is it the executable?")
endif()
if(x87)
  list(JOIN x87 "\n" shown)
  message(FATAL_ERROR "${ELF} uses the x87:\n${shown}")
endif()
message(STATUS "${ELF}: ${instructions} instructions, none of them x87")

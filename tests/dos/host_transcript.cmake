# Writes to OUT what the host build QUARVEL prints on an adapter without
# mode 72h: the console transcript the DOS build must match byte for byte.
# It must be the failure path: the message, then the 16 credit lines, each
# line ending in CR LF and no CR or LF anywhere else.
execute_process(COMMAND ${QUARVEL} --display none --adapter vga --drive ${DRIVE}
  OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${QUARVEL} --adapter vga ended with status ${status}")
endif()

# Read as hex: a text read would drop the CRs.
file(READ ${OUT} transcript HEX)
string(HEX "ATI video Mode 72h not supported by this Adapter\r\n" failure_line)
string(FIND "${transcript}" "${failure_line}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "${OUT} does not begin with the mode failure message and CR LF")
endif()

string(REGEX MATCHALL ".." bytes "${transcript}")
set(lines 0)
set(previous "")
foreach(byte ${bytes})
  if(byte STREQUAL "0a")
    if(NOT previous STREQUAL "0d")
      message(FATAL_ERROR "${OUT} has a line ending in LF alone")
    endif()
    math(EXPR lines "${lines} + 1")
  elseif(previous STREQUAL "0d")
    message(FATAL_ERROR "${OUT} has a CR that no LF follows")
  endif()
  set(previous ${byte})
endforeach()
if(NOT previous STREQUAL "0a" OR NOT lines EQUAL 17)
  message(FATAL_ERROR "${OUT} holds ${lines} whole lines, not 17 ending in CR LF")
endif()

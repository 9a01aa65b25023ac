# Writes to OUT what the host build QUARVEL prints with --adapter ADAPTER
# and the command tail TAIL (may be empty): the console transcript the DOS
# build must match byte for byte. It must be LINES lines, each ending in
# CR LF and no CR or LF anywhere else, beginning with FIRST (when given).
# SCREENSHOT, when given, gets the screen at the key wait as a PNG.
set(command ${QUARVEL} --display none --adapter ${ADAPTER} --drive ${DRIVE})
if(SCREENSHOT)
  list(APPEND command --screenshot ${SCREENSHOT})
endif()
if(TAIL)
  list(APPEND command -- ${TAIL})
endif()
execute_process(COMMAND ${command} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${QUARVEL} --adapter ${ADAPTER} -- ${TAIL} ended with status ${status}")
endif()

# Read as hex: a text read would drop the CRs.
file(READ ${OUT} transcript HEX)
if(FIRST)
  string(HEX "${FIRST}\r\n" first_line)
  string(FIND "${transcript}" "${first_line}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${OUT} does not begin with '${FIRST}' and CR LF")
  endif()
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
if(NOT previous STREQUAL "0a" OR NOT lines EQUAL LINES)
  message(FATAL_ERROR "${OUT} holds ${lines} whole lines, not ${LINES} ending in CR LF")
endif()

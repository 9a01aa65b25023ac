# The golden show: SHA-256 digests of what the default show puts on the
# screen (at the key wait, or at the end) and on the console, on both paths
# (mode 72h, and an adapter without it), against tests/golden/show.sha256.
# MODE=check compares and names what differs; MODE=update writes the file
# anew and says what changed (scripts/update-golden).
#   cmake -DDUMP=show_dump -DBIOS=... -DDRIVE=... -DWORK=... -DGOLDEN=... -DMODE=check|update -P golden.cmake
file(MAKE_DIRECTORY ${WORK})
set(lines "")
foreach(path hicolor vga)
  execute_process(COMMAND ${DUMP} ${BIOS} ${DRIVE} ${path} ${WORK}/${path} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${DUMP} failed on the ${path} path")
  endif()
  file(SHA256 ${WORK}/${path}-screen.bin screen)
  file(SHA256 ${WORK}/${path}-console.txt console)
  string(APPEND lines "${path} screen ${screen}\n${path} console ${console}\n")
endforeach()

set(old_lines "")
if(EXISTS ${GOLDEN})
  file(STRINGS ${GOLDEN} old_lines REGEX "^[a-z]+ [a-z]+ [0-9a-f]+$")
endif()
set(changes "")
if(old_lines STREQUAL "")
  set(changes "  (no digests yet)\n")
endif()
foreach(line ${old_lines})
  string(REGEX REPLACE " [0-9a-f]+$" "" what "${line}")
  string(REGEX MATCH "${what} [0-9a-f]+\n" now "${lines}")
  string(STRIP "${now}" now)
  if(NOT now STREQUAL line)
    string(APPEND changes "  ${what}: ${line} -> ${now}\n")
  endif()
endforeach()

if(MODE STREQUAL "update")
  file(WRITE ${GOLDEN}
    "# SHA-256 of the default show from the build's QUARVEL.EXE: the screen at the key wait\n"
    "# (mode 72h) or at the end (text mode), and the console transcript, on an\n"
    "# adapter with mode 72h and one without. Written by scripts/update-golden.\n"
    "${lines}")
  if(changes STREQUAL "")
    message(STATUS "the golden show is unchanged")
  else()
    message(STATUS "the golden show changed:\n${changes}")
  endif()
elseif(NOT changes STREQUAL "")
  message(FATAL_ERROR "the show differs from the golden one (tests/golden/show.sha256):\n${changes}"
    "If the change is meant, scripts/update-golden writes the new digests.")
endif()

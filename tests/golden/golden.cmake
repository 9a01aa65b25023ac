# The golden show: SHA-256 digests of what the default show puts on the
# screen (at the key wait, or at the end) and on the console, on both paths
# (mode 72h, and an adapter without it), against tests/golden/show.sha256,
# and the screen at the key wait as a picture, PICTURE (docs/final-show.png).
# DUMPS are builds of show_dump, the first the build's own, the others the
# system built other ways: each must give the golden digests.
# MODE=check compares and names what differs; where a screen at the key
# wait differs, DIFF (screen_diff) writes actual.png and diff.png beside its
# dump and the message gives their paths. MODE=update writes the digests and
# the picture anew from the first dump and says what changed
# (scripts/update-golden).
#   cmake "-DDUMPS=show_dump;..." -DDIFF=screen_diff -DBIOS=... -DDRIVE=... -DWORK=... -DGOLDEN=...
#         -DPICTURE=... -DMODE=check|update -P golden.cmake

# The digest lines of one dump program's run on both paths, its files in
# WORK/<program's name>/.
function(dump_digests program result)
  get_filename_component(name ${program} NAME)
  set(work ${WORK}/${name})
  file(MAKE_DIRECTORY ${work})
  # A picture of an earlier run's differences would mislead.
  file(REMOVE ${work}/actual.png ${work}/diff.png)
  set(lines "")
  foreach(path hicolor vga)
    execute_process(COMMAND ${program} ${BIOS} ${DRIVE} ${path} ${work}/${path} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${program} failed on the ${path} path")
    endif()
    file(SHA256 ${work}/${path}-screen.bin screen)
    file(SHA256 ${work}/${path}-console.txt console)
    string(APPEND lines "${path} screen ${screen}\n${path} console ${console}\n")
  endforeach()
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# What differs between the golden lines and the lines of a run, one line each.
function(digest_changes old_lines lines result)
  set(changes "")
  foreach(line ${old_lines})
    string(REGEX REPLACE " [0-9a-f]+$" "" what "${line}")
    string(REGEX MATCH "${what} [0-9a-f]+\n" now "${lines}")
    string(STRIP "${now}" now)
    if(NOT now STREQUAL line)
      string(APPEND changes "  ${what}: ${line} -> ${now}\n")
    endif()
  endforeach()
  set(${result} "${changes}" PARENT_SCOPE)
endfunction()

# Runs DIFF on the screen at the key wait of program's run: its report, and
# whether the screen differs from the picture.
function(picture_diff program report differs)
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${DIFF} ${PICTURE} ${WORK}/${name}/hicolor-screen.bin ${WORK}/${name}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 AND NOT rc EQUAL 1)
    message(FATAL_ERROR "${DIFF} failed: ${err}")
  endif()
  set(${report} "${out}" PARENT_SCOPE)
  if(rc EQUAL 1)
    set(${differs} TRUE PARENT_SCOPE)
  else()
    set(${differs} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(old_lines "")
if(EXISTS ${GOLDEN})
  file(STRINGS ${GOLDEN} old_lines REGEX "^[a-z]+ [a-z]+ [0-9a-f]+$")
endif()
list(GET DUMPS 0 own)

if(MODE STREQUAL "update")
  dump_digests(${own} lines)
  digest_changes("${old_lines}" "${lines}" changes)
  if(old_lines STREQUAL "")
    set(changes "  (no digests yet)\n")
  endif()
  file(WRITE ${GOLDEN}
    "# SHA-256 of the default show from the build's QUARVEL.EXE: the screen at the key wait\n"
    "# (mode 72h) or at the end (text mode), and the console transcript, on an\n"
    "# adapter with mode 72h and one without. Written by scripts/update-golden.\n"
    "${lines}")
  picture_diff(${own} report differs)
  if(differs)
    get_filename_component(name ${own} NAME)
    file(COPY_FILE ${WORK}/${name}/actual.png ${PICTURE})
    string(APPEND changes "  ${PICTURE}: written anew\n")
  endif()
  if(changes STREQUAL "")
    message(STATUS "the golden show is unchanged")
  else()
    message(STATUS "the golden show changed:\n${changes}")
  endif()
  return()
endif()

if(old_lines STREQUAL "")
  message(FATAL_ERROR "${GOLDEN} holds no digests; scripts/update-golden writes them")
endif()
set(failures "")
foreach(program ${DUMPS})
  dump_digests(${program} lines)
  digest_changes("${old_lines}" "${lines}" changes)
  if(changes STREQUAL "")
    message(STATUS "${program}: the golden show")
    continue()
  endif()
  string(APPEND failures "${program}:\n${changes}")
  if(changes MATCHES "hicolor screen")
    picture_diff(${program} report differs)
    string(APPEND failures "${report}")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "the show differs from the golden one (tests/golden/show.sha256):\n${failures}"
    "If the change is meant, scripts/update-golden writes the new digests and picture.")
endif()
# Every build gives the golden digests; the picture must be their screen.
picture_diff(${own} report differs)
if(differs)
  message(FATAL_ERROR "${PICTURE} is not the golden show's screen at the key wait:\n${report}"
    "scripts/update-golden writes it anew.")
endif()

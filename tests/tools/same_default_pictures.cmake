# Runs each of DUMPS (default_pictures_dump built with other flags) into
# WORK, the first of them twice, and fails unless every output is the same
# bytes as each other and as the picture block of EXE, the QUARVEL.EXE the
# build wrote.
file(MAKE_DIRECTORY ${WORK})
set(outputs "")
set(index 0)
list(GET DUMPS 0 first_dump)
foreach(program ${DUMPS} ${first_dump})
  set(output ${WORK}/pictures-${index}.bin)
  execute_process(COMMAND ${program} ${output} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} failed with ${rc}")
  endif()
  list(APPEND outputs ${output})
  math(EXPR index "${index} + 1")
endforeach()

list(GET outputs 0 reference)
foreach(output ${outputs})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${reference} ${output} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${output} differs from ${reference}")
  endif()
endforeach()

file(READ ${reference} dumped HEX)
file(READ ${EXE} built OFFSET ${PROPER_SIZE} HEX)
if(NOT dumped STREQUAL built)
  message(FATAL_ERROR "the pictures in ${EXE} differ from those the test builds make")
endif()
list(LENGTH outputs count)
message(STATUS "${count} runs, the same ${reference} bytes, as in ${EXE}")

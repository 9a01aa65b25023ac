# The row-warp pass: single rows, the pass on a virtual PC, the integer
# resampler against the x87 reference, and an exact-rational model of the
# resampler run against several builds of it and the reference.
quarvel_gtest(effects_tests
  tests/effects/resample_row_test.cpp
  tests/effects/warp_pass_test.cpp
)

# The resampler as the system library builds it, and the same source built
# two more ways: the screen must not depend on the optimiser or on
# contraction, so every build has to match the model bit for bit.
add_executable(warp_row_tool tests/effects/warp_row_tool.cpp)
target_link_libraries(warp_row_tool PRIVATE quarvel_system)
foreach(variant IN ITEMS O0 O3_contract)
  add_executable(warp_row_tool_${variant} tests/effects/warp_row_tool.cpp ${CMAKE_SOURCE_DIR}/effects/resample_row.cpp)
  target_include_directories(warp_row_tool_${variant} PRIVATE ${CMAKE_SOURCE_DIR})
endforeach()
target_compile_options(warp_row_tool_O0 PRIVATE -O0)
target_compile_options(warp_row_tool_O3_contract PRIVATE -O3 -ffp-contract=fast)

set(warp_row_tools $<TARGET_FILE:warp_row_tool> $<TARGET_FILE:warp_row_tool_O0>
                   $<TARGET_FILE:warp_row_tool_O3_contract>)

# The integer doubles against exact rational arithmetic, on every host:
# the store, the span and the channel levels around their thresholds.
add_executable(integer_doubles_exact tests/effects/integer_doubles_exact.cpp)
target_include_directories(integer_doubles_exact PRIVATE ${CMAKE_SOURCE_DIR})
add_test(NAME integer_doubles_exact COMMAND integer_doubles_exact)

# The x87 formulation the system used to compute the warp with, kept as the
# reference: it needs the x87's 80-bit long double, so x86 hosts only.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  add_library(x87_reference STATIC tests/effects/x87_resample_row.cpp)
  target_include_directories(x87_reference PUBLIC ${CMAKE_SOURCE_DIR})
  quarvel_gtest(integer_warp_tests tests/effects/integer_warp_test.cpp)
  target_link_libraries(integer_warp_tests PRIVATE x87_reference)

  add_executable(warp_row_tool_x87 tests/effects/warp_row_tool.cpp)
  target_link_libraries(warp_row_tool_x87 PRIVATE x87_reference)
  target_compile_definitions(warp_row_tool_x87 PRIVATE QUARVEL_X87_REFERENCE=1)
  list(APPEND warp_row_tools $<TARGET_FILE:warp_row_tool_x87>)

  # One hash over every exact width of the exactness rows; the portability
  # check holds other compilers and machines to the reference's.
  add_executable(warp_hash_tool tests/effects/warp_hash_tool.cpp)
  target_link_libraries(warp_hash_tool PRIVATE quarvel_system)
  add_executable(warp_hash_tool_x87 tests/effects/warp_hash_tool.cpp)
  target_link_libraries(warp_hash_tool_x87 PRIVATE x87_reference quarvel_system)
  target_compile_definitions(warp_hash_tool_x87 PRIVATE QUARVEL_X87_REFERENCE=1)
  add_test(NAME warp_hash_same_as_x87
    COMMAND ${CMAKE_COMMAND} -DBIOS= -DDRIVE=
      "-DPROGRAMS=$<TARGET_FILE:warp_hash_tool_x87>;$<TARGET_FILE:warp_hash_tool>"
      -P ${CMAKE_SOURCE_DIR}/tests/runner/same_output.cmake)
endif()

# The resampler object exactly as the DOS build compiles it (-m32 in place
# of -m16 changes no instruction) with the DOS build's 64-bit division, run
# as a freestanding i386 program.
if(QUARVEL_DOS)
  list(TRANSFORM QUARVEL_DOS_FLAGS REPLACE "^-m16$" "-m32" OUTPUT_VARIABLE i386_flags)
  set(i386_dir ${CMAKE_BINARY_DIR}/i386_row_tool)
  file(MAKE_DIRECTORY ${i386_dir})
  set(i386_objects "")
  foreach(source effects/resample_row.cpp platform/dos/long_division.cpp tests/effects/i386_row_tool.cpp)
    get_filename_component(stem ${source} NAME_WE)
    set(extra "")
    if(source MATCHES "^effects/")
      set(extra ${QUARVEL_DOS_EFFECTS_FLAGS})
    endif()
    add_custom_command(OUTPUT ${i386_dir}/${stem}.o
      COMMAND ${QUARVEL_DOS_CXX} ${i386_flags} ${extra} -MD -MF ${i386_dir}/${stem}.o.d
              -c ${CMAKE_SOURCE_DIR}/${source} -o ${i386_dir}/${stem}.o
      DEPENDS ${CMAKE_SOURCE_DIR}/${source}
      DEPFILE ${i386_dir}/${stem}.o.d
      COMMENT "i386: compiling ${source} with the DOS build's flags"
      VERBATIM)
    list(APPEND i386_objects ${i386_dir}/${stem}.o)
  endforeach()
  add_custom_command(OUTPUT ${i386_dir}/i386_row_tool
    COMMAND ${QUARVEL_DOS_LD} -m elf_i386 -static -nostdlib --gc-sections -e _start
            -o ${i386_dir}/i386_row_tool ${i386_objects}
    DEPENDS ${i386_objects}
    COMMENT "i386: linking the DOS build's resampler as an i386 host program"
    VERBATIM)
  add_custom_target(i386_row_tool ALL DEPENDS ${i386_dir}/i386_row_tool)
  list(APPEND warp_row_tools ${i386_dir}/i386_row_tool)
endif()

find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME warp_exact_model
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/effects/warp_model.py ${warp_row_tools})
set_tests_properties(warp_exact_model PROPERTIES TIMEOUT 300)

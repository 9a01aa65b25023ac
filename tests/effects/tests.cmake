# The row-warp pass: single rows, the pass on a virtual PC, and an exact-
# rational model of the resampler run against several builds of it.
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

# The resampler object exactly as the DOS build compiles it (-m32 in place
# of -m16 changes no instruction), run on the host's x87 as a freestanding
# i386 program.
if(QUARVEL_DOS)
  list(TRANSFORM QUARVEL_DOS_FLAGS REPLACE "^-m16$" "-m32" OUTPUT_VARIABLE x87_flags)
  set(x87_dir ${CMAKE_BINARY_DIR}/x87_row_tool)
  file(MAKE_DIRECTORY ${x87_dir})
  add_custom_command(OUTPUT ${x87_dir}/x87_row_tool
    COMMAND ${QUARVEL_DOS_CXX} ${x87_flags} -c ${CMAKE_SOURCE_DIR}/effects/resample_row.cpp
            -o ${x87_dir}/resample_row.o
    COMMAND ${QUARVEL_DOS_CXX} ${x87_flags} -c ${CMAKE_SOURCE_DIR}/tests/effects/x87_row_tool.cpp
            -o ${x87_dir}/x87_row_tool.o
    COMMAND ${QUARVEL_DOS_LD} -m elf_i386 -static -nostdlib --gc-sections -e _start
            -o ${x87_dir}/x87_row_tool ${x87_dir}/x87_row_tool.o ${x87_dir}/resample_row.o
    DEPENDS ${CMAKE_SOURCE_DIR}/effects/resample_row.cpp ${CMAKE_SOURCE_DIR}/effects/double_rounding.h
            ${CMAKE_SOURCE_DIR}/effects/warp.h ${CMAKE_SOURCE_DIR}/display/display.h
            ${CMAKE_SOURCE_DIR}/tests/effects/x87_row_tool.cpp
    COMMENT "x87: building the DOS build's resampler as an i386 host program"
    VERBATIM)
  add_custom_target(x87_row_tool ALL DEPENDS ${x87_dir}/x87_row_tool)
  list(APPEND warp_row_tools ${x87_dir}/x87_row_tool)
endif()

find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME warp_exact_model
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/effects/warp_model.py ${warp_row_tools})
set_tests_properties(warp_exact_model PROPERTIES TIMEOUT 300)

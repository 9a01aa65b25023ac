# The emulated 386's benchmark: guest instruction counts of QUARVEL.EXE and
# the wall time of its whole show. An executable to run by hand.
if(QUARVEL_DOS AND QUARVEL_CPU386)
  add_executable(cpu386_bench bench/cpu386_bench.cpp)
  target_link_libraries(cpu386_bench PRIVATE quarvel_cpu386 quarvel_pc)
  target_compile_definitions(cpu386_bench PRIVATE
    QUARVEL_BENCH_DRIVE="${CMAKE_BINARY_DIR}" QUARVEL_DOS_PROPER_ELF="${QUARVEL_DOS_PROPER_ELF}"
    QUARVEL_DOS_NM="${QUARVEL_DOS_NM}")
  add_dependencies(cpu386_bench quarvel_exe)
endif()

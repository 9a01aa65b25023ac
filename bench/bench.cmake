# Benchmarks: executables to run by hand, not tests.
find_package(benchmark REQUIRED)

add_executable(warp_bench bench/warp_bench.cpp)
target_link_libraries(warp_bench PRIVATE quarvel_system quarvel_pc benchmark::benchmark)
# show_passes warps the pictures of the QUARVEL.EXE built here.
target_compile_definitions(warp_bench PRIVATE QUARVEL_BENCH_DRIVE="${CMAKE_BINARY_DIR}")
include(bench/pictures.cmake)
include(bench/cpu386.cmake)
include(bench/viewers.cmake)
include(bench/parts.cmake)

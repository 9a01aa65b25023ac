# The viewers: the cost of presenting a frame (window, terminal) and the
# frame rate the window holds through the paced show.
# It needs the window and terminal parts.
if(QUARVEL_WINDOW AND QUARVEL_TERMINAL)
  add_executable(viewers_bench bench/viewers_bench.cpp)
  target_link_libraries(viewers_bench PRIVATE quarvel_core quarvel_window_part quarvel_terminal_part quarvel_system
    quarvel_pc benchmark::benchmark)
  target_compile_definitions(viewers_bench PRIVATE QUARVEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
endif()

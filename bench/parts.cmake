# The start-up of each part (bench/parts_start.cpp), to run under hyperfine.
# It loads the parts from beside itself, as the runner does.
add_executable(parts_start bench/parts_start.cpp)
target_link_libraries(parts_start PRIVATE quarvel_runner)
set_target_properties(parts_start PROPERTIES ENABLE_EXPORTS ON)

# The host operating system's services for the runner and the tools: the
# one file writer and the one file reader, the program's own folder,
# loading a module, whether a standard stream is a terminal, a private
# scratch folder. The rest of the host code (but the directory drive, the
# host back end of the seam and the viewers) reaches the system through
# these alone.
add_library(quarvel_host_os STATIC
  host_os/output_file.cpp
  host_os/program_folder.cpp
  host_os/module.cpp
  host_os/terminal.cpp
  host_os/scratch_folder.cpp
  host_os/input_file.cpp
)
target_include_directories(quarvel_host_os PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quarvel_host_os PUBLIC ${CMAKE_DL_LIBS})
set_target_properties(quarvel_host_os PROPERTIES POSITION_INDEPENDENT_CODE ON)

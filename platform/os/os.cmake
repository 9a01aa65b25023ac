# The host operating system's services for the runner and the tools: the
# one file writer and the one file reader, the program's own folder,
# loading a module, whether a standard stream is a terminal, a private
# scratch folder. The rest of the host code (but the directory drive, the
# host back end of the seam and the displays) reaches the system through
# these alone.
add_library(quarvel_os STATIC
  platform/os/output_file.cpp
  platform/os/program_folder.cpp
  platform/os/module.cpp
  platform/os/terminal.cpp
  platform/os/scratch_folder.cpp
  platform/os/input_file.cpp
)
target_include_directories(quarvel_os PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quarvel_os PUBLIC ${CMAKE_DL_LIBS})
set_target_properties(quarvel_os PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The runner and what every run links. The core needs no display's
# library: the session (session/), its watchers (watchers/), the images a
# run writes or shows (frames/), the live controls (controls/), the headless
# display, the GIF encoder (recorders/gif/) and the loader of the parts
# (runner/parts.h). The window (SDL2), the terminal view (chafa), the FFmpeg
# recorder and the emulated 386 (Unicorn) are parts: each a shared module
# of its own, opened with dlopen only by a run that uses it, and left out
# of the build by its option.
option(QUARVEL_WINDOW "Build the window part (SDL2)" ON)
option(QUARVEL_TERMINAL "Build the terminal part (chafa)" ON)
option(QUARVEL_RECORDER "Build the recorder part (FFmpeg)" ON)
option(QUARVEL_CPU386 "Build the emulated 386 part (Unicorn)" ON)

find_package(PNG REQUIRED)
add_library(quarvel_core STATIC
  session/session.cpp
  session/interruption.cpp
  session/pacer.cpp
  watchers/screenshot.cpp
  watchers/recording.cpp
  watchers/progress_line.cpp
  frames/frame.cpp
  frames/screen_image.cpp
  frames/numbered_screenshot.cpp
  frames/screenshot_file.cpp
  controls/dos_keys.cpp
  controls/host_keys.cpp
  controls/pace_meter.cpp
  controls/live_viewer.cpp
  viewers/headless/headless.cpp
  recorders/gif/gif_recorder.cpp
  recorders/gif/gif_file.cpp
  recorders/gif/gif_palette.cpp
  runner/key_escapes.cpp
  runner/open_viewer.cpp
  runner/parts.cpp
)
target_include_directories(quarvel_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quarvel_core PUBLIC quarvel_pc quarvel_png quarvel_host_os)
target_compile_definitions(quarvel_core PRIVATE QUARVEL_VERSION="${PROJECT_VERSION}")
foreach(part WINDOW TERMINAL RECORDER CPU386)
  if(QUARVEL_${part})
    target_compile_definitions(quarvel_core PRIVATE QUARVEL_HAS_${part}=1)
  else()
    target_compile_definitions(quarvel_core PRIVATE QUARVEL_HAS_${part}=0)
  endif()
endforeach()

# Parts are installed under lib/quarvel/ and built beside the runner, the
# two places the runner looks for them.
set(QUARVEL_PARTS_INSTALL_DIR lib/quarvel)

# quarvel_part(NAME name LIBRARY lib SOURCES ... LINK ...): the static
# library lib (position-independent, symbols hidden but the entry, for the
# tests that use the part in process) and the module quarvel-name.so made of
# it. The module leaves the runner's own symbols (the virtual PC, the
# frame, the keys) to the runner, which exports them.
function(quarvel_part)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;LIBRARY" "SOURCES;LINK")
  add_library(${arg_LIBRARY}_objects OBJECT ${arg_SOURCES})
  target_include_directories(${arg_LIBRARY}_objects PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${arg_LIBRARY}_objects PUBLIC ${arg_LINK})
  target_compile_definitions(${arg_LIBRARY}_objects PRIVATE QUARVEL_VERSION="${PROJECT_VERSION}")
  set_target_properties(${arg_LIBRARY}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_library(${arg_LIBRARY} STATIC $<TARGET_OBJECTS:${arg_LIBRARY}_objects>)
  target_link_libraries(${arg_LIBRARY} PUBLIC ${arg_LIBRARY}_objects quarvel_core)
  add_library(quarvel_${arg_NAME}_module MODULE $<TARGET_OBJECTS:${arg_LIBRARY}_objects>)
  target_link_libraries(quarvel_${arg_NAME}_module PRIVATE ${arg_LINK})
  set_target_properties(quarvel_${arg_NAME}_module PROPERTIES PREFIX "" OUTPUT_NAME quarvel-${arg_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(quarvel quarvel_${arg_NAME}_module)
  install(TARGETS quarvel_${arg_NAME}_module LIBRARY DESTINATION ${QUARVEL_PARTS_INSTALL_DIR})
endfunction()


find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(QUARVEL_WINDOW)
  include(viewers/window/window.cmake)
endif()
if(QUARVEL_TERMINAL)
  include(viewers/terminal/terminal.cmake)
endif()
if(QUARVEL_RECORDER)
  include(recorders/ffmpeg/ffmpeg.cmake)
endif()
if(QUARVEL_CPU386)
  # The virtual PC's emulated 386, and the entry that makes it a part.
  include(pc/cpu386/cpu386.cmake)
  quarvel_part(NAME cpu386 LIBRARY quarvel_cpu386
    SOURCES ${QUARVEL_CPU386_SOURCES} runner/cpu386_part.cpp
    LINK PkgConfig::UNICORN)
endif()

# The runner. Its parts take the virtual PC, the frame and the keys from
# it: it exports its symbols, and links the core whole, as nothing of the
# runner's own calls the frame.
add_library(quarvel_runner STATIC runner/runner.cpp runner/options.cpp runner/picture_drive.cpp runner/settings.cpp)
target_link_libraries(quarvel_runner PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,quarvel_core>" quarvel_system
  quarvel_pc quarvel_pictures_import)
target_compile_definitions(quarvel_runner PRIVATE QUARVEL_VERSION="${PROJECT_VERSION}")
target_link_libraries(quarvel PRIVATE quarvel_runner)
set_target_properties(quarvel PROPERTIES ENABLE_EXPORTS ON)

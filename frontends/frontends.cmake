# The front ends. The core, linked into the runner, needs no front-end
# library: the session, the headless display, the screenshot (libpng), the
# frame every display shows, DOS's keys, and the loader of the parts. The
# window (SDL2), the terminal view (chafa), the recorder (FFmpeg) and the
# emulated 386 (Unicorn) are parts: each a shared module of its own,
# opened with dlopen only by a run that uses it (frontends/parts.h), and
# left out of the build by its option.
option(QUARVEL_WINDOW "Build the window part (SDL2)" ON)
option(QUARVEL_TERMINAL "Build the terminal part (chafa)" ON)
option(QUARVEL_RECORDER "Build the recorder part (FFmpeg)" ON)
option(QUARVEL_CPU386 "Build the emulated 386 part (Unicorn)" ON)

find_package(PNG REQUIRED)
add_library(quarvel_frontends STATIC
  frontends/screen_image.cpp
  frontends/headless/headless.cpp
  frontends/session.cpp
  frontends/screenshot.cpp
  frontends/recording.cpp
  frontends/frame.cpp
  frontends/dos_keys.cpp
  frontends/key_escapes.cpp
  frontends/open_display.cpp
  frontends/parts.cpp
  frontends/host_keys.cpp
  frontends/pace_meter.cpp
  frontends/numbered_screenshot.cpp
  frontends/progress_line.cpp
  frontends/recorder/gif_recorder.cpp
  frontends/recorder/gif_file.cpp
  frontends/recorder/gif_palette.cpp
)
target_include_directories(quarvel_frontends PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quarvel_frontends PUBLIC quarvel_pc quarvel_png quarvel_os)
target_compile_definitions(quarvel_frontends PRIVATE QUARVEL_VERSION="${PROJECT_VERSION}")
foreach(part WINDOW TERMINAL RECORDER CPU386)
  if(QUARVEL_${part})
    target_compile_definitions(quarvel_frontends PRIVATE QUARVEL_HAS_${part}=1)
  else()
    target_compile_definitions(quarvel_frontends PRIVATE QUARVEL_HAS_${part}=0)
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
  target_link_libraries(${arg_LIBRARY} PUBLIC ${arg_LIBRARY}_objects quarvel_frontends)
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
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)  # whether a window manager runs, for fullscreen
  quarvel_part(NAME window LIBRARY quarvel_window_part SOURCES frontends/window_sdl2/window.cpp
    LINK PkgConfig::SDL2 PkgConfig::X11)
endif()
if(QUARVEL_TERMINAL)
  pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
  quarvel_part(NAME terminal LIBRARY quarvel_terminal_part
    SOURCES
      frontends/terminal/terminal.cpp
      frontends/terminal/terminal_keys.cpp
      frontends/terminal/terminal_picture.cpp
      frontends/terminal/tty_mode.cpp
    LINK PkgConfig::CHAFA)
endif()
if(QUARVEL_RECORDER)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavfilter libavutil)
  quarvel_part(NAME recorder LIBRARY quarvel_recorder_part
    SOURCES
      frontends/recorder/recorder.cpp
    LINK PkgConfig::FFMPEG Threads::Threads)
endif()
if(QUARVEL_CPU386)
  include(pc/cpu386/cpu386.cmake)
endif()

# The live front ends (window, terminal), the recorder, and the parts of the
# virtual PC that pace them and give them the text screen.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavfilter libavutil)

target_sources(quarvel_frontends PRIVATE
  frontends/frame.cpp
  frontends/dos_keys.cpp
  frontends/open_display.cpp
  frontends/window_sdl2/window.cpp
  frontends/terminal/terminal.cpp
  frontends/terminal/terminal_keys.cpp
  frontends/terminal/terminal_picture.cpp
  frontends/terminal/tty_mode.cpp
  frontends/recorder/recorder.cpp
  frontends/recorder/gif_recorder.cpp
  frontends/recorder/gif_file.cpp
  frontends/recorder/gif_palette.cpp
)
target_link_libraries(quarvel_frontends PUBLIC PkgConfig::SDL2 PkgConfig::CHAFA PkgConfig::FFMPEG Threads::Threads)

# The window: an SDL2 part.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)  # whether a window manager runs, for fullscreen
quarvel_part(NAME window LIBRARY quarvel_window_part SOURCES viewers/window/window.cpp viewers/window/window_keys.cpp
  viewers/window/x_errors.cpp viewers/window/dropped_pictures.cpp
  LINK PkgConfig::SDL2 PkgConfig::X11)

# The window: an SDL2 part.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)  # whether a window manager runs, for fullscreen
quarvel_part(NAME window LIBRARY quarvel_window_part SOURCES displays/window/window.cpp displays/window/window_keys.cpp
  displays/window/x_errors.cpp displays/window/dropped_pictures.cpp
  LINK PkgConfig::SDL2 PkgConfig::X11)

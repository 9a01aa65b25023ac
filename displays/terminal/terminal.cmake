# The terminal view: a chafa part.
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
find_package(ZLIB REQUIRED)
quarvel_part(NAME terminal LIBRARY quarvel_terminal_part
  SOURCES
    displays/terminal/terminal.cpp
    displays/terminal/terminal_keys.cpp
    displays/terminal/terminal_picture.cpp
    displays/terminal/terminal_query.cpp
    displays/terminal/tty_mode.cpp
  LINK PkgConfig::CHAFA ZLIB::ZLIB)

# The terminal view: a chafa part.
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
find_package(ZLIB REQUIRED)
quarvel_part(NAME terminal LIBRARY quarvel_terminal_part
  SOURCES
    viewers/terminal/terminal.cpp
    viewers/terminal/terminal_keys.cpp
    viewers/terminal/terminal_picture.cpp
    viewers/terminal/terminal_query.cpp
    viewers/terminal/tty_mode.cpp
  LINK PkgConfig::CHAFA ZLIB::ZLIB)

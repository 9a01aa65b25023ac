# What cmake --install puts beside the two programs and QUARVEL.EXE, and
# the Debian package CPack makes of it (cpack -G DEB in the build
# directory): the manual pages, bash completion, the desktop entry and its
# icon, drawn by our own code from the build's scene, the copyright and
# the changelog.
include(GNUInstallDirs)

set(QUARVEL_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
# The two programs' manual pages and bash completions are made from their
# options tables, so they say what the parsers take.
add_executable(quarvel_docs runner/options_docs.cpp runner/options.cpp)
target_link_libraries(quarvel_docs PRIVATE quarvel_core quarvel_pictures_import)
# quarvel_docs_of(program tool): build/man/PROGRAM.1 from
# packaging/PROGRAM.1.in and build/completion/PROGRAM, written by tool.
function(quarvel_docs_of program tool)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${program}.1 ${CMAKE_BINARY_DIR}/completion/${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/completion
    COMMAND ${tool} ${QUARVEL_PACKAGING}/${program}.1.in ${CMAKE_BINARY_DIR}/man/${program}.1
      ${CMAKE_BINARY_DIR}/completion/${program}
    DEPENDS ${tool} ${QUARVEL_PACKAGING}/${program}.1.in
    COMMENT "Writing ${program}'s manual page and completion from its options")
endfunction()
quarvel_docs_of(quarvel quarvel_docs)
quarvel_docs_of(mkquarvel mkquarvel_docs)
set(QUARVEL_GENERATED_COMPLETION ${CMAKE_BINARY_DIR}/completion/quarvel)
set(MKQUARVEL_GENERATED_COMPLETION ${CMAKE_BINARY_DIR}/completion/mkquarvel)
set(QUARVEL_MAN_PAGES "")
foreach(page quarvel.1 mkquarvel.1)
  set(source ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${source} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND QUARVEL_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
install(FILES ${QUARVEL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

add_executable(make_icon tools/icon/make_icon.cpp)
target_link_libraries(make_icon PRIVATE quarvel_pictures_import)
set(QUARVEL_ICON_SIZES 48 64 128)
set(QUARVEL_ICONS "")
foreach(size ${QUARVEL_ICON_SIZES})
  list(APPEND QUARVEL_ICONS ${CMAKE_BINARY_DIR}/icons/quarvel-${size}.png)
endforeach()
add_custom_command(OUTPUT ${QUARVEL_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND make_icon ${CMAKE_BINARY_DIR}/icons
  DEPENDS make_icon
  COMMENT "Drawing the desktop icon")
add_custom_target(quarvel_data ALL DEPENDS ${QUARVEL_MAN_PAGES} ${QUARVEL_GENERATED_COMPLETION}
  ${MKQUARVEL_GENERATED_COMPLETION} ${QUARVEL_ICONS})
foreach(size ${QUARVEL_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/quarvel-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quarvel.png)
endforeach()
install(FILES ${QUARVEL_PACKAGING}/quarvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUARVEL_GENERATED_COMPLETION}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quarvel)
install(FILES ${MKQUARVEL_GENERATED_COMPLETION}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mkquarvel)

# What Debian asks of every package: a machine-readable copyright and the
# package's changelog, compressed, in its doc directory.
set(QUARVEL_DEBIAN_RELEASE 1)
set(QUARVEL_DEBIAN_VERSION ${PROJECT_VERSION}-${QUARVEL_DEBIAN_RELEASE})
configure_file(${QUARVEL_PACKAGING}/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/doc/changelog.Debian > ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.Debian
  COMMENT "Compressing the package's changelog")
add_custom_target(quarvel_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz)
install(FILES ${QUARVEL_PACKAGING}/copyright ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${QUARVEL_PACKAGING}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME quarvel)

# The package: its library dependencies come from dpkg-shlibdeps, run by
# shared_library_depends.cmake (CPack's own run would add ldconfig calls
# for the private parts); the ROM images the virtual PC loads by default
# come from seabios.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quarvel developers <quarvel@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hi-Color graphics demo for 640 x 480 in 32,768 colours")
set(CPACK_PACKAGE_DESCRIPTION "quarvel draws two full-screen pictures, folds them into a kite with eight
passes of an area-averaging row warp and leaves its credits on the text
screen. It runs on a virtual PC of its own, live in a window or the
terminal, recorded as an animation or headless; QUARVEL.EXE, in
/usr/share/quarvel, runs on a DOS PC with a Hi-Color adapter. mkquarvel
puts pictures of your own into it.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUARVEL_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${QUARVEL_PACKAGING}/shared_library_depends.cmake)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files it is about to pack:
# the package's Depends, from dpkg-shlibdeps on every ELF file in it, with
# seabios for the ROM images. CPack's own shlibdeps step is off because it
# also adds ldconfig calls to postinst and postrm for any shared object
# below /usr/lib, and the parts in /usr/lib/quarvel are private modules no
# one links against.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/*")
set(elf_files "")
foreach(file IN LISTS files)
  if(NOT IS_SYMLINK "${file}")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      file(RELATIVE_PATH relative "${root}" "${file}")
      list(APPEND elf_files "${relative}")
    endif()
  endif()
endforeach()
if(NOT elf_files)
  message(FATAL_ERROR "the package holds no program")
endif()
# dpkg-shlibdeps wants a debian/control beside the files; it is removed
# before the files are packed.
file(MAKE_DIRECTORY "${root}/debian")
file(WRITE "${root}/debian/control" "")
execute_process(COMMAND env LC_ALL=C dpkg-shlibdeps -O ${elf_files}
  WORKING_DIRECTORY "${root}"
  OUTPUT_VARIABLE shlibs RESULT_VARIABLE failed ERROR_VARIABLE complaints)
file(REMOVE_RECURSE "${root}/debian")
if(failed)
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${complaints}")
endif()
string(REGEX REPLACE "^.*shlibs:Depends=([^\n]*).*$" "\\1" libraries "${shlibs}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${libraries}, seabios")

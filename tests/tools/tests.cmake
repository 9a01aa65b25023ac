# mkquarvel's library on its own, mkquarvel and quarvel --pictures end to
# end, and the default pictures built with other flags.
find_package(ZLIB REQUIRED)

quarvel_gtest(tools_tests
  tests/tools/srgb_test.cpp
  tests/tools/dither_test.cpp
  tests/tools/fit_test.cpp
  tests/tools/import_test.cpp
  tests/tools/default_pictures_test.cpp
  tests/tools/mkquarvel_test.cpp
  tests/tools/picture_drive_test.cpp
  tests/tools/picture_files.cpp
  tests/tools/jpeg_files.cpp
  tests/tools/jpeg_import_test.cpp
  tests/tools/decode_test.cpp
  runner/picture_drive.cpp
)
target_link_libraries(tools_tests PRIVATE quarvel_pictures_import ZLIB::ZLIB PNG::PNG PkgConfig::WEBP PkgConfig::TIFF)
target_compile_definitions(tools_tests PRIVATE
  MKQUARVEL_BINARY="$<TARGET_FILE:mkquarvel>" QUARVEL_BINARY="$<TARGET_FILE:quarvel>"
  QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE" QUARVEL_PROPER_PATH="${QUARVEL_DOS_PROPER}")
add_dependencies(tools_tests mkquarvel quarvel)
if(QUARVEL_DOS)
  add_dependencies(tools_tests quarvel_exe)
endif()

# The default pictures are the same bytes whatever the optimiser does: the
# picture code built three ways must make what the build put in QUARVEL.EXE,
# and the same again on a second run.
set(picture_dumps "")
foreach(variant O2 O0 O3_native)
  set(flags -${variant})
  if(variant STREQUAL "O3_native")
    set(flags -O3 -march=native)
  endif()
  quarvel_pictures_library(quarvel_pictures_${variant})
  target_compile_options(quarvel_pictures_${variant} PRIVATE ${flags})
  add_executable(default_pictures_dump_${variant} tests/tools/default_pictures_dump.cpp)
  target_link_libraries(default_pictures_dump_${variant} PRIVATE quarvel_pictures_${variant})
  target_compile_options(default_pictures_dump_${variant} PRIVATE ${flags})
  list(APPEND picture_dumps $<TARGET_FILE:default_pictures_dump_${variant}>)
endforeach()
add_test(NAME default_pictures_same_in_every_build
  COMMAND ${CMAKE_COMMAND} "-DDUMPS=${picture_dumps}" -DEXE=${CMAKE_BINARY_DIR}/QUARVEL.EXE
    -DWORK=${CMAKE_BINARY_DIR}/default-pictures-check -DPROPER_SIZE=${QUARVEL_PROPER_SIZE} -P ${CMAKE_SOURCE_DIR}/tests/tools/same_default_pictures.cmake)
set_tests_properties(default_pictures_same_in_every_build PROPERTIES TIMEOUT 300)

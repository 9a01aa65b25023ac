# mkquarvel and the library behind it, which the runner links too for
# --pictures. Decoding: libpng, libjpeg-turbo, libwebp, libtiff and
# stb_image; resampling: stb_image_resize; all from Debian's packages.
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)

# The default pictures must be the same bits from every build: no fused
# multiply-adds (which some targets use by default at -O2) in any of this.
set(QUARVEL_PICTURES_SOURCES
  ${CMAKE_SOURCE_DIR}/tools/generator/basic_math.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/srgb.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/dither.cpp
  ${CMAKE_SOURCE_DIR}/tools/generator/raytrace.cpp
  ${CMAKE_SOURCE_DIR}/tools/generator/colour_field.cpp
  ${CMAKE_SOURCE_DIR}/tools/generator/default_pictures.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/byte_source.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/reduce.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode_png.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode_jpeg.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/orientation.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode_stb.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode_webp.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode_tiff.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/fit.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/import_decoded.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/image_import.cpp
  ${CMAKE_SOURCE_DIR}/tools/mkquarvel/container.cpp
  ${CMAKE_SOURCE_DIR}/tools/mkquarvel/container_file.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/preview.cpp
  ${CMAKE_SOURCE_DIR}/tools/option_text/option_text.cpp
)

# The one PNG writer, for the tools and the screenshots.
add_library(quarvel_png STATIC ${CMAKE_SOURCE_DIR}/frames/png_file.cpp)
target_include_directories(quarvel_png PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quarvel_png PUBLIC PNG::PNG)
set_target_properties(quarvel_png PROPERTIES POSITION_INDEPENDENT_CODE ON)

# quarvel_pictures_library(name): the library, so that tests can build it
# again with other optimisation flags.
function(quarvel_pictures_library name)
  add_library(${name} STATIC ${QUARVEL_PICTURES_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -ffp-contract=off)
  target_link_libraries(${name} PUBLIC PNG::PNG JPEG::JPEG PkgConfig::WEBP PkgConfig::TIFF PkgConfig::STB quarvel_png quarvel_host_os)
endfunction()

quarvel_pictures_library(quarvel_pictures_import)

add_executable(mkquarvel tools/mkquarvel/mkquarvel.cpp tools/mkquarvel/mkquarvel_options.cpp)
target_link_libraries(mkquarvel PRIVATE quarvel_pictures_import)
target_compile_definitions(mkquarvel PRIVATE QUARVEL_VERSION="${PROJECT_VERSION}")
# mkquarvel's manual page and completion, written from its options table
# (packaging/packaging.cmake).
add_executable(mkquarvel_docs tools/mkquarvel/mkquarvel_docs.cpp tools/mkquarvel/mkquarvel_options.cpp)
target_link_libraries(mkquarvel_docs PRIVATE quarvel_pictures_import)

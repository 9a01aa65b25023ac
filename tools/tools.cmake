# mkquarvel and the library behind it, which the runner links too for
# --pictures. Decoding: libpng, libjpeg-turbo and stb_image; resampling:
# stb_image_resize; all from Debian's packages.
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# The default pictures must be the same bits from every build: no fused
# multiply-adds (which some targets use by default at -O2) in any of this.
set(QUARVEL_PICTURES_SOURCES
  ${CMAKE_SOURCE_DIR}/tools/generator/basic_math.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/srgb.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/dither.cpp
  ${CMAKE_SOURCE_DIR}/tools/generator/raytrace.cpp
  ${CMAKE_SOURCE_DIR}/tools/generator/colour_field.cpp
  ${CMAKE_SOURCE_DIR}/tools/generator/default_pictures.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode_png.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode_jpeg.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/orientation.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/decode_stb.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/fit.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/import_decoded.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/image_import.cpp
  ${CMAKE_SOURCE_DIR}/tools/mkquarvel/container.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/preview.cpp
  ${CMAKE_SOURCE_DIR}/images/png_file.cpp
)

# quarvel_pictures_library(name): the library, so that tests can build it
# again with other optimisation flags.
function(quarvel_pictures_library name)
  add_library(${name} STATIC ${QUARVEL_PICTURES_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -ffp-contract=off)
  target_link_libraries(${name} PUBLIC PNG::PNG JPEG::JPEG PkgConfig::STB)
endfunction()

quarvel_pictures_library(quarvel_pictures_import)

add_executable(mkquarvel tools/mkquarvel/mkquarvel.cpp)
target_link_libraries(mkquarvel PRIVATE quarvel_pictures_import)
target_compile_definitions(mkquarvel PRIVATE QUARVEL_VERSION="${PROJECT_VERSION}")

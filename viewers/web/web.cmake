# The web page: the system, the virtual PC, the screen composition and the
# picture maker's fitting and dithering, compiled to WebAssembly by
# emscripten into one module, and the page's own files beside it.
#   QUARVEL_WEB_EXE    the QUARVEL.EXE the page shows (a host build makes it)
#   QUARVEL_WEB_ICONS  the icons a host build draws, for the favicon
#   QUARVEL_WEB_DOSBOX the npm package emulators (DOSBox for WebAssembly),
#                      as scripts/web installs it from viewers/web's lock file
#   QUARVEL_WEB_URL    the address the page is served from, when known
set(QUARVEL_WEB_EXE "" CACHE FILEPATH "QUARVEL.EXE for the web page")
if(NOT EXISTS "${QUARVEL_WEB_EXE}")
  message(FATAL_ERROR "The web page needs QUARVEL_WEB_EXE, the QUARVEL.EXE of a host build (scripts/web makes one)")
endif()
set(QUARVEL_WEB_ICONS "" CACHE PATH "The folder of the icons a host build draws (its icons/), for the page's favicon")
foreach(size 48 128)
  if(NOT EXISTS "${QUARVEL_WEB_ICONS}/quarvel-${size}.png")
    message(FATAL_ERROR "The web page needs QUARVEL_WEB_ICONS, the icons/ folder of a host build (scripts/web makes it)")
  endif()
endforeach()
set(QUARVEL_WEB_DOSBOX "" CACHE PATH "The folder of the npm package emulators, for the page's Run in DOSBox")
set(QUARVEL_DOSBOX_FILES dist/emulators.js dist/wdosbox.js dist/wdosbox.wasm LICENSE)
foreach(file ${QUARVEL_DOSBOX_FILES})
  if(NOT EXISTS "${QUARVEL_WEB_DOSBOX}/${file}")
    message(FATAL_ERROR "The web page needs QUARVEL_WEB_DOSBOX, the npm package emulators with its ${file} (scripts/web installs it)")
  endif()
endforeach()
set(QUARVEL_SEABIOS_DIR /usr/share/seabios CACHE PATH "Where Debian's seabios package keeps its ROM images")
foreach(rom bios.bin vgabios-stdvga.bin)
  if(NOT EXISTS ${QUARVEL_SEABIOS_DIR}/${rom})
    message(FATAL_ERROR "The web page needs ${QUARVEL_SEABIOS_DIR}/${rom}, from Debian's seabios package")
  endif()
endforeach()
# stb's headers from Debian's libstb-dev: only that folder, not the host's
# own system headers beside it.
find_path(QUARVEL_STB_DIR stb_image_resize.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT QUARVEL_STB_DIR)
  message(FATAL_ERROR "The web page needs stb_image_resize.h from Debian's libstb-dev")
endif()

# mkquarvel's fitting and dithering, built as tools.cmake builds them.
add_library(quarvel_web_pictures STATIC
  tools/generator/basic_math.cpp
  tools/import/srgb.cpp
  tools/import/dither.cpp
  tools/import/fit.cpp
  tools/import/import_decoded.cpp
  tools/mkquarvel/container.cpp
  viewers/web/stb_image_resize.cpp
)
target_include_directories(quarvel_web_pictures PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(quarvel_web_pictures SYSTEM PUBLIC ${QUARVEL_STB_DIR})
target_compile_options(quarvel_web_pictures PRIVATE -ffp-contract=off)

set(QUARVEL_WEB_DIR ${CMAKE_BINARY_DIR}/page)
add_executable(quarvel_web
  viewers/web/web_run.cpp
  viewers/web/web_maker.cpp
  viewers/web/web_keys.cpp
  session/session.cpp
  session/interruption.cpp
  session/pacer.cpp
  frames/frame.cpp
  frames/screen_image.cpp
  controls/dos_keys.cpp
  controls/host_keys.cpp
  controls/pace_meter.cpp
  controls/live_viewer.cpp
  runner/key_escapes.cpp
  watchers/recording.cpp
  recorders/gif/gif_recorder.cpp
  recorders/gif/gif_file.cpp
  recorders/gif/gif_palette.cpp
  host_os/output_file.cpp
  host_os/input_file.cpp
)
target_link_libraries(quarvel_web PRIVATE quarvel_system quarvel_pc quarvel_web_pictures)
set_target_properties(quarvel_web PROPERTIES OUTPUT_NAME quarvel SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${QUARVEL_WEB_DIR})
# Asyncify lets the pacer and the key wait give the browser its thread back
# without threads, so the page needs no cross-origin isolation.
target_link_options(quarvel_web PRIVATE
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createQuarvel -sENVIRONMENT=web,worker
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sMAXIMUM_MEMORY=2147483648
  -sEXPORTED_FUNCTIONS=_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,FS,UTF8ToString,stringToUTF8
  -sINCOMING_MODULE_JS_API=quarvelPage,print,printErr,locateFile,wasmBinary
)

set(QUARVEL_WEB_FILES page.css page.js layout.js run.js maker.js maker_worker.js decode.js show_worker.js keys.js
  timeline.js dosbox_run.js dosbox_keys.js dosbox_check.js)
set(page_outputs)
foreach(file ${QUARVEL_WEB_FILES})
  add_custom_command(OUTPUT ${QUARVEL_WEB_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/viewers/web/${file} ${QUARVEL_WEB_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/viewers/web/${file})
  list(APPEND page_outputs ${QUARVEL_WEB_DIR}/${file})
endforeach()
# The address the page is served from, when known, makes its og:image whole.
set(QUARVEL_WEB_URL "" CACHE STRING "The address the page is served from (ending in /), for its og:image; empty when not known")
add_custom_command(OUTPUT ${QUARVEL_WEB_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/viewers/web/index.html -DOUT=${QUARVEL_WEB_DIR}/index.html
    -DURL=${QUARVEL_WEB_URL} -P ${CMAKE_SOURCE_DIR}/viewers/web/page_address.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/viewers/web/index.html ${CMAKE_SOURCE_DIR}/viewers/web/page_address.cmake)
list(APPEND page_outputs ${QUARVEL_WEB_DIR}/index.html)
# Of the BIOS image the virtual PC keeps only the top 64 KiB: the page
# carries no more.
add_custom_command(OUTPUT ${QUARVEL_WEB_DIR}/rom/bios.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARVEL_WEB_DIR}/rom
  COMMAND tail -c 65536 ${QUARVEL_SEABIOS_DIR}/bios.bin > ${QUARVEL_WEB_DIR}/rom/bios.bin
  DEPENDS ${QUARVEL_SEABIOS_DIR}/bios.bin)
add_custom_command(OUTPUT ${QUARVEL_WEB_DIR}/rom/vgabios-stdvga.bin
  COMMAND ${CMAKE_COMMAND} -E copy ${QUARVEL_SEABIOS_DIR}/vgabios-stdvga.bin ${QUARVEL_WEB_DIR}/rom/vgabios-stdvga.bin
  DEPENDS ${QUARVEL_SEABIOS_DIR}/vgabios-stdvga.bin)
list(APPEND page_outputs ${QUARVEL_WEB_DIR}/rom/bios.bin ${QUARVEL_WEB_DIR}/rom/vgabios-stdvga.bin)
# The poster behind Play is the final show, as the runner saved it; the
# favicon is the desktop icon.
set(page_copies "docs/final-show.png=poster.png" "${QUARVEL_WEB_ICONS}/quarvel-48.png=icon-48.png"
  "${QUARVEL_WEB_ICONS}/quarvel-128.png=icon-128.png")
foreach(copy ${page_copies})
  string(REPLACE "=" ";" copy "${copy}")
  list(GET copy 0 from)
  list(GET copy 1 to)
  get_filename_component(from "${from}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${QUARVEL_WEB_DIR}/${to}
    COMMAND ${CMAKE_COMMAND} -E copy ${from} ${QUARVEL_WEB_DIR}/${to}
    DEPENDS ${from})
  list(APPEND page_outputs ${QUARVEL_WEB_DIR}/${to})
endforeach()
# DOSBox, loaded only when asked, from its own folder: the engine as the
# package has it, and its licence beside it.
foreach(file ${QUARVEL_DOSBOX_FILES})
  get_filename_component(name ${file} NAME)
  # Served as text by any static server.
  if(name STREQUAL "LICENSE")
    set(name LICENSE.txt)
  endif()
  add_custom_command(OUTPUT ${QUARVEL_WEB_DIR}/dosbox/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${QUARVEL_WEB_DOSBOX}/${file} ${QUARVEL_WEB_DIR}/dosbox/${name}
    DEPENDS ${QUARVEL_WEB_DOSBOX}/${file})
  list(APPEND page_outputs ${QUARVEL_WEB_DIR}/dosbox/${name})
endforeach()
add_custom_command(OUTPUT ${QUARVEL_WEB_DIR}/QUARVEL.EXE
  COMMAND ${CMAKE_COMMAND} -E copy ${QUARVEL_WEB_EXE} ${QUARVEL_WEB_DIR}/QUARVEL.EXE
  DEPENDS ${QUARVEL_WEB_EXE})
list(APPEND page_outputs ${QUARVEL_WEB_DIR}/QUARVEL.EXE)
add_custom_target(quarvel_web_page ALL DEPENDS ${page_outputs})

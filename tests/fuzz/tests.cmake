# The fuzz targets in fuzz/. With QUARVEL_FUZZ (a clang++ build, which
# scripts/fuzz configures) each becomes a libFuzzer executable fuzz_NAME;
# in every other build each replays its kept corpus, fuzz/corpus/NAME/, as
# a ctest, so that every input once found stays a regression case.
option(QUARVEL_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang++)" OFF)

# Each target, and the libraries of the code it tests.
set(QUARVEL_FUZZ_TARGETS load_picture draw_text pixels adapter image_import)
set(quarvel_fuzz_load_picture_libraries quarvel_system quarvel_pc)
set(quarvel_fuzz_draw_text_libraries quarvel_system quarvel_pc)
set(quarvel_fuzz_pixels_libraries quarvel_system quarvel_pc)
set(quarvel_fuzz_adapter_libraries quarvel_host_platform quarvel_pc)
set(quarvel_fuzz_image_import_libraries quarvel_pictures_import quarvel_host_platform quarvel_pc)
# Random programs on the emulated 386, where it is built.
if(QUARVEL_CPU386)
  list(APPEND QUARVEL_FUZZ_TARGETS guest_program)
  set(quarvel_fuzz_guest_program_libraries quarvel_cpu386 quarvel_host_platform quarvel_pc)
endif()

foreach(target ${QUARVEL_FUZZ_TARGETS})
  set(sources ${CMAKE_SOURCE_DIR}/fuzz/${target}_fuzz.cpp ${CMAKE_SOURCE_DIR}/fuzz/fuzz_machine.cpp)
  set(libraries ${quarvel_fuzz_${target}_libraries})
  if(QUARVEL_FUZZ)
    add_executable(fuzz_${target} ${sources})
    # Coverage guides the fuzzer through the code under test; the target's
    # own model and whole-screen checks need none, and would only slow
    # every input down.
    target_compile_options(fuzz_${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${target} PRIVATE ${libraries})
  else()
    add_executable(fuzz_replay_${target} ${sources} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(fuzz_replay_${target} PRIVATE ${libraries})
    add_test(NAME fuzz_corpus_${target} COMMAND fuzz_replay_${target} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
    # What the emulator library keeps past uc_close is left out, as
    # scripts/fuzz leaves it out.
    set_tests_properties(fuzz_corpus_${target} PROPERTIES TIMEOUT 300
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/fuzz/lsan.supp")
  endif()
endforeach()

# The image import hands the file to libpng, libjpeg and stb_image, which
# the sanitizers do not see into: its corpus is replayed under valgrind too,
# which tells when a decoder leaves pixels uninitialised.
find_program(QUARVEL_VALGRIND valgrind)
if(QUARVEL_VALGRIND AND NOT QUARVEL_FUZZ AND NOT QUARVEL_SANITIZE)
  add_test(NAME fuzz_corpus_image_import_valgrind
    COMMAND ${QUARVEL_VALGRIND} --error-exitcode=1 -q $<TARGET_FILE:fuzz_replay_image_import>
      ${CMAKE_SOURCE_DIR}/fuzz/corpus/image_import)
  set_tests_properties(fuzz_corpus_image_import_valgrind PROPERTIES TIMEOUT 600)
endif()

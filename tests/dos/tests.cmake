# The DOS build's own 64-bit division, on the host against the host's.
quarvel_gtest(dos_tests tests/dos/long_division_test.cpp platform/dos/long_division.cpp)

# Tests of the DOS build: the executable proper's size and MZ header, that
# it holds no x87 instruction; and,
# where DOSBox is installed, two real DOS runs: QUARVEL.EXE on DOSBox's
# adapter, which lacks mode 72h, against the host build's transcript of the
# same failure path, and a program that checks every seam function of the
# DOS back end.
if(QUARVEL_DOS)
  add_test(NAME dos_proper_header
    COMMAND ${CMAKE_COMMAND} -DPROPER=${QUARVEL_DOS_PROPER} -DELF=${QUARVEL_DOS_PROPER_ELF}
      -DNM=${QUARVEL_DOS_NM} -DEXPECTED_SIZE=${QUARVEL_PROPER_SIZE}
      -P ${CMAKE_SOURCE_DIR}/tests/dos/check_proper_header.cmake)

  add_test(NAME dos_proper_has_no_x87
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QUARVEL_DOS_OBJDUMP} -DELF=${QUARVEL_DOS_PROPER_ELF}
      -P ${CMAKE_SOURCE_DIR}/tests/dos/check_no_x87.cmake)

  set(dos_seam_check ${QUARVEL_DOS_DIR}/seam-check.exe)
  quarvel_dos_executable(TARGET dos_seam_check OUTPUT ${dos_seam_check}
    SOURCES ${CMAKE_SOURCE_DIR}/tests/dos/seam_check.cpp)

  find_program(DOSBOX dosbox)
  if(DOSBOX)
    set(run_in_dosbox ${CMAKE_SOURCE_DIR}/tests/dos/run_in_dosbox.sh)

    set(dos_transcript ${QUARVEL_DOS_DIR}/host_no_hicolor.txt)
    file(MAKE_DIRECTORY ${QUARVEL_DOS_DIR}/host_drive)
    add_test(NAME dos_host_no_hicolor_transcript
      COMMAND ${CMAKE_COMMAND} -DQUARVEL=$<TARGET_FILE:quarvel> -DDRIVE=${QUARVEL_DOS_DIR}/host_drive
        -DOUT=${dos_transcript} -P ${CMAKE_SOURCE_DIR}/tests/dos/host_transcript.cmake)
    set_tests_properties(dos_host_no_hicolor_transcript PROPERTIES FIXTURES_SETUP dos_transcript)

    # The whole QUARVEL.EXE when the build makes one: DOS must load only
    # the executable proper from it.
    if(TARGET quarvel_exe)
      set(dos_exe ${CMAKE_BINARY_DIR}/QUARVEL.EXE)
    else()
      set(dos_exe ${QUARVEL_DOS_PROPER})
    endif()
    add_test(NAME dos_no_hicolor_in_dosbox COMMAND ${run_in_dosbox} ${dos_exe} ${dos_transcript})
    set_tests_properties(dos_no_hicolor_in_dosbox PROPERTIES
      FIXTURES_REQUIRED dos_transcript ENVIRONMENT DOSBOX=${DOSBOX} TIMEOUT 90)

    set(seam_keys ${QUARVEL_DOS_DIR}/seam_check_keys.txt)
    set(seam_expected ${QUARVEL_DOS_DIR}/seam_check_expected.txt)
    file(WRITE ${seam_keys} "Qz")
    file(WRITE ${seam_expected} "\r\nseam checks passed\r\n")
    add_test(NAME dos_seam_in_dosbox
      COMMAND ${run_in_dosbox} --name SEAMCHK.EXE --input ${seam_keys} ${dos_seam_check} ${seam_expected})
    set_tests_properties(dos_seam_in_dosbox PROPERTIES ENVIRONMENT DOSBOX=${DOSBOX} TIMEOUT 90)
  endif()
endif()

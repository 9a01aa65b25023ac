# The DOS build's own 64-bit division, on the host against the host's.
quarvel_gtest(dos_tests tests/dos/long_division_test.cpp platform/dos/long_division.cpp)

# Tests of the DOS build: the executable proper's size and MZ header, that
# it holds no x87 instruction; and,
# where DOSBox is installed, real DOS runs: QUARVEL.EXE on DOSBox's cards
# against the host build's transcripts (and screen) of the same way
# through the program, and a program that checks every seam function of
# the DOS back end.
if(QUARVEL_DOS)
  add_executable(same_png tests/dos/same_png.cpp)
  target_link_libraries(same_png PRIVATE quarvel_pictures_import)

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

    # What the host build prints (and shows) on each way through main, for
    # DOSBox's runs to match: the ATI and the VESA failure path, and the
    # VESA show (its screen that of the ATI show).
    file(MAKE_DIRECTORY ${QUARVEL_DOS_DIR}/host_drive)
    set(dos_transcript ${QUARVEL_DOS_DIR}/host_no_hicolor.txt)
    set(dos_no_vesa_transcript ${QUARVEL_DOS_DIR}/host_no_vesa.txt)
    set(dos_vesa_transcript ${QUARVEL_DOS_DIR}/host_vesa_show.txt)
    set(dos_ati_transcript ${QUARVEL_DOS_DIR}/host_ati_show.txt)
    set(dos_ati_screen ${QUARVEL_DOS_DIR}/host_ati_show.png)
    set(host_transcript -P ${CMAKE_SOURCE_DIR}/tests/dos/host_transcript.cmake)
    add_test(NAME dos_host_no_hicolor_transcript
      COMMAND ${CMAKE_COMMAND} -DQUARVEL=$<TARGET_FILE:quarvel> -DADAPTER=vga -DDRIVE=${QUARVEL_DOS_DIR}/host_drive
        -DOUT=${dos_transcript} -DLINES=17 "-DFIRST=ATI video Mode 72h not supported by this Adapter" ${host_transcript})
    add_test(NAME dos_host_no_vesa_transcript
      COMMAND ${CMAKE_COMMAND} -DQUARVEL=$<TARGET_FILE:quarvel> -DADAPTER=vga -DTAIL=/VESA
        -DDRIVE=${QUARVEL_DOS_DIR}/host_drive -DOUT=${dos_no_vesa_transcript} -DLINES=17
        "-DFIRST=VESA video Mode 110h not supported by this Adapter" ${host_transcript})
    add_test(NAME dos_host_vesa_transcript
      COMMAND ${CMAKE_COMMAND} -DQUARVEL=$<TARGET_FILE:quarvel> -DADAPTER=vesa -DTAIL=/VESA -DDRIVE=${CMAKE_BINARY_DIR}
        -DOUT=${dos_vesa_transcript} -DLINES=16 ${host_transcript})
    add_test(NAME dos_host_ati_screen
      COMMAND ${CMAKE_COMMAND} -DQUARVEL=$<TARGET_FILE:quarvel> -DADAPTER=hicolor -DDRIVE=${CMAKE_BINARY_DIR}
        -DOUT=${dos_ati_transcript} -DLINES=16 -DSCREENSHOT=${dos_ati_screen} ${host_transcript})
    set_tests_properties(dos_host_no_hicolor_transcript dos_host_no_vesa_transcript dos_host_vesa_transcript
      dos_host_ati_screen PROPERTIES FIXTURES_SETUP dos_transcript)

    # The whole QUARVEL.EXE when the build makes one: DOS must load only
    # the executable proper from it.
    if(TARGET quarvel_exe)
      set(dos_exe ${CMAKE_BINARY_DIR}/QUARVEL.EXE)
    else()
      set(dos_exe ${QUARVEL_DOS_PROPER})
    endif()
    # DOSBox's default card has no mode 72h; vgaonly has neither it nor
    # VESA mode 110h.
    add_test(NAME dos_no_hicolor_in_dosbox COMMAND ${run_in_dosbox} ${dos_exe} ${dos_transcript})
    add_test(NAME dos_no_hicolor_in_dosbox_vgaonly
      COMMAND ${run_in_dosbox} --machine vgaonly ${dos_exe} ${dos_transcript})
    add_test(NAME dos_no_vesa_in_dosbox_vgaonly
      COMMAND ${run_in_dosbox} --machine vgaonly --tail /VESA ${dos_exe} ${dos_no_vesa_transcript})
    set_tests_properties(dos_no_hicolor_in_dosbox dos_no_hicolor_in_dosbox_vgaonly dos_no_vesa_in_dosbox_vgaonly
      PROPERTIES FIXTURES_REQUIRED dos_transcript ENVIRONMENT DOSBOX=${DOSBOX} TIMEOUT 90)

    # The whole show through VESA mode 110h on DOSBox's VBE 2.0 and VBE 1.2
    # cards, its screen at rest as DOSBox itself saves it.
    find_program(XVFB Xvfb)
    find_program(XDOTOOL xdotool)
    if(TARGET quarvel_exe AND XVFB AND XDOTOOL)
      foreach(machine svga_s3 vesa_oldvbe)
        add_test(NAME dos_vesa_show_in_dosbox_${machine}
          COMMAND ${run_in_dosbox} --machine ${machine} --core dynamic --tail /VESA
            --screen ${dos_ati_screen} --same-png $<TARGET_FILE:same_png> ${dos_exe} ${dos_vesa_transcript})
        set_tests_properties(dos_vesa_show_in_dosbox_${machine} PROPERTIES
          FIXTURES_REQUIRED dos_transcript ENVIRONMENT DOSBOX=${DOSBOX} TIMEOUT 150)
      endforeach()
    endif()

    set(seam_keys ${QUARVEL_DOS_DIR}/seam_check_keys.txt)
    set(seam_expected ${QUARVEL_DOS_DIR}/seam_check_expected.txt)
    file(WRITE ${seam_keys} "Qz")
    file(WRITE ${seam_expected} "\r\nseam checks passed\r\n")
    add_test(NAME dos_seam_in_dosbox
      COMMAND ${run_in_dosbox} --name SEAMCHK.EXE --input ${seam_keys} --tail "/SEAM x" ${dos_seam_check}
        ${seam_expected})
    set_tests_properties(dos_seam_in_dosbox PROPERTIES ENVIRONMENT DOSBOX=${DOSBOX} TIMEOUT 90)
  endif()
endif()

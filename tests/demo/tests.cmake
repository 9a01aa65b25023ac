quarvel_gtest(demo_tests
  tests/demo/closing_show_test.cpp
  tests/demo/main_test.cpp)
# The whole sequence runs the build's QUARVEL.EXE, whose show must end on
# the golden show's screen.
if(QUARVEL_DOS)
  target_compile_definitions(demo_tests PRIVATE QUARVEL_EXE_PATH="${CMAKE_BINARY_DIR}/QUARVEL.EXE"
    GOLDEN_PICTURE="${CMAKE_SOURCE_DIR}/docs/final-show.png")
  add_dependencies(demo_tests quarvel_exe)
endif()

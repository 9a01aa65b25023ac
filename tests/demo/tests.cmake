quarvel_gtest(demo_tests
  tests/demo/closing_show_test.cpp
  tests/demo/main_test.cpp)

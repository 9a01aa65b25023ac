quarvel_gtest(pictures_tests
  tests/pictures/load_picture_test.cpp
  tests/pictures/save_tga_test.cpp)

quarvel_gtest(display_tests
  tests/display/banked_frame_buffer_test.cpp
  tests/display/video_mode_test.cpp
  tests/display/vesa_mode_test.cpp
  tests/display/draw_rect_test.cpp
  tests/display/draw_text_test.cpp)

# The frame every live display shows, composed from the adapter's screen,
# and the screenshot key's numbered files.
quarvel_gtest(frames_tests tests/frames/frame_test.cpp tests/frames/numbered_screenshot_test.cpp)
target_link_libraries(frames_tests PRIVATE quarvel_core)

# The frame every live display shows, composed from the adapter's screen,
# and the screenshot key's numbered files.
quarvel_gtest(images_tests tests/images/frame_test.cpp tests/images/numbered_screenshot_test.cpp)
target_link_libraries(images_tests PRIVATE quarvel_core)

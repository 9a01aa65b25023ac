# The frame every live display shows, composed from the adapter's screen.
quarvel_gtest(images_tests tests/images/frame_test.cpp)
target_link_libraries(images_tests PRIVATE quarvel_core)

# A run in this process: the session, its watchers and the headless display.
quarvel_gtest(session_tests tests/session/session_test.cpp tests/session/pacer_test.cpp)
target_link_libraries(session_tests PRIVATE quarvel_core)
quarvel_uses_the_build(session_tests)

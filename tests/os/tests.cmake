# The host operating system's services: the file writer, the suffix test of names.
quarvel_gtest(os_tests tests/os/output_file_test.cpp tests/os/file_suffix_test.cpp)
target_link_libraries(os_tests PRIVATE quarvel_os)

# The host operating system's services: the file writer, the suffix test of names.
quarvel_gtest(host_os_tests tests/host_os/output_file_test.cpp tests/host_os/file_suffix_test.cpp)
target_link_libraries(host_os_tests PRIVATE quarvel_host_os)

# Exhaustive fault injection. The system is built at -O2 here in every
# configuration, sanitizers included, so that the thousands of whole runs
# stay within minutes even under AddressSanitizer.
quarvel_system_library(quarvel_system_faults)
target_compile_options(quarvel_system_faults PRIVATE -O2)

add_executable(faults_tests
  tests/faults/operations.cpp
  tests/faults/parallel_runs.cpp
  tests/faults/injected_runs.cpp
  tests/faults/whole_run.cpp
  tests/faults/reference_show.cpp
  tests/faults/demo_faults_test.cpp
  tests/faults/save_tga_faults_test.cpp)
target_link_libraries(faults_tests PRIVATE quarvel_test_support quarvel_system_faults quarvel_pc)
gtest_discover_tests(faults_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 1800)

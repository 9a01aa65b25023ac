# What the installation and the Debian package hold, checked as a user
# meets them.
add_test(NAME documentation_matches_help
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/documentation_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/packaging)
add_test(NAME debian_package_runs_as_built
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/package_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(debian_package_runs_as_built PROPERTIES TIMEOUT 300)
add_test(NAME install_deps_by_purpose
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/install_deps_test.sh ${CMAKE_SOURCE_DIR})

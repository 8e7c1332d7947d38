# zelnor_test(NAME SOURCES... LIBS libs...)
# A GoogleTest program registered with ctest. Tests run in their own scratch
# directory under the build tree so that relative DOS paths (drive C:) land there.
function(zelnor_test name)
  cmake_parse_arguments(ZT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ZT_SOURCES})
  target_link_libraries(${name} PRIVATE ${ZT_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZELNOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZELNOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# Build helpers shared by every folder. Folders list no sources by hand: a
# folder's library is every .cpp directly in it, so adding a file needs no
# edit here.

# zelnor_library(NAME DEPS lib...): the folder's static library (an interface
# library while the folder has no source yet).
function(zelnor_library name)
  cmake_parse_arguments(ZL "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${ZL_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ZL_DEPS})
  endif()
endfunction()

# zelnor_test(NAME SOURCES... LIBS libs...): one GoogleTest program registered
# with ctest. It runs in a scratch directory of its own under the build tree,
# so that drive C: (the start directory) of one test never meets another's.
function(zelnor_test name)
  cmake_parse_arguments(ZT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ZT_SOURCES})
  target_link_libraries(${name} PRIVATE ${ZT_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZELNOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZELNOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# zelnor_test_dir(LIBS libs...): every *_test.cpp of the current tests folder
# becomes its own test program; every other .cpp there (fixtures, helpers) is
# linked into each of them.
function(zelnor_test_dir)
  cmake_parse_arguments(ZD "" "" "LIBS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(support ${all})
  if(tests)
    list(REMOVE_ITEM support ${tests})
  endif()
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    zelnor_test(${folder}_${base} SOURCES ${t} ${support} LIBS ${ZD_LIBS})
  endforeach()
endfunction()

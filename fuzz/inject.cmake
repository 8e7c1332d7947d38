# Included right after the top-level project() call of a fuzz build
# (fuzz/build.sh passes it as CMAKE_PROJECT_zelnor_INCLUDE): once the whole
# tree has been read, fuzz/CMakeLists.txt adds the fuzz targets against its
# libraries.
set(ZELNOR_FUZZ_LIST "${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt")
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include "${ZELNOR_FUZZ_LIST}")

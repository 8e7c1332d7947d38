# Installation and the Debian package. install/install.sh is the one list of
# what goes where: `cmake --install` runs it, and CPack's DEB generator runs
# that install into its staging directory (ZELNOR_PACKAGE=deb, set for the DEB
# generator by zelnor_cpack_project.cmake: Debian's layout).
set(ZELNOR_MAINTAINER "Zelnor developers <zelnor@example.org>")
configure_file(${CMAKE_SOURCE_DIR}/install/changelog.in ${CMAKE_BINARY_DIR}/generated/changelog @ONLY)

install(CODE "
  set(package \"\$ENV{ZELNOR_PACKAGE}\")
  execute_process(
    COMMAND \${CMAKE_COMMAND} -E env DESTDIR=\$ENV{DESTDIR} PREFIX=\${CMAKE_INSTALL_PREFIX}
            PACKAGE=\${package} sh ${CMAKE_SOURCE_DIR}/install/install.sh ${CMAKE_BINARY_DIR}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR \"install/install.sh failed\")
  endif()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelnor)
set(CPACK_PACKAGE_VENDOR "the Zelnor developers")
set(CPACK_PACKAGE_CONTACT "${ZELNOR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue and labelling system for floppy diskettes")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zelnor is a full-screen terminal program that reads a diskette's volume
label, free space and directory (a real drive, a FAT disk image or a
folder), stores them in its own indexed catalogue, prints labels and index
reports, and browses and searches the catalogue. zelnor-db creates, fills,
 checks and exports catalogues from the command line.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELNOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)  # the prefix install.sh is given under the staging DESTDIR
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES OFF)  # install.sh strips
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/zelnor_cpack_project.cmake)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
include(CPack)

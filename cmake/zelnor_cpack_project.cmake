# Read by cpack for each generator before it installs into its staging
# directory: a Debian package gets Debian's layout from install/install.sh.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{ZELNOR_PACKAGE} deb)
endif()

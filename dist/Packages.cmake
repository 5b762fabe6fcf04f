# `make package`: one Debian package per install component, installed under /usr. Their dependencies
# come from the binaries (dpkg-shlibdeps), their version from the build. A description's lines stay within
# the 80 columns that package tools show.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeltools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "KMC Tool Chain Developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# A package for each component that holds a program of this build, and none for a program left out of
# ZEL_FOLDERS: an empty burnwell or stimforge package of the console tools' build would install nothing
# under the program's name, and in place of an installed one remove its program.
get_property(CPACK_COMPONENTS_ALL GLOBAL PROPERTY ZEL_PACKAGED_COMPONENTS)
list(REMOVE_DUPLICATES CPACK_COMPONENTS_ALL)
if(NOT CPACK_COMPONENTS_ALL)
  message(STATUS "No packages: ZEL_FOLDERS holds no program")
  # CMake offers the package target wherever a CPack configuration lies, one of an earlier run too.
  file(REMOVE ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
  return()
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zeltools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION [[KMC tool chain back end: linker, librarian and converters
Console tools for the KMC family of 8-bit microcontrollers: zelbind links
COFF objects and libraries into an absolute executable and a map file, zelarc
keeps libraries of object modules, zelimg writes Intel HEX files and zelsym
COD debug files and listings. They need no graphical environment.]])

set(CPACK_DEBIAN_BURNWELL_PACKAGE_NAME burnwell)
set(CPACK_COMPONENT_BURNWELL_DESCRIPTION [[Core14 device programmer for KMC microcontrollers
Burnwell writes, reads, verifies and erases Core14 devices through a
programmer box on a serial port, or through a simulated box and device. It
keeps its settings, device table and result file in ~/.config/burnwell.]])

set(CPACK_DEBIAN_STIMFORGE_PACKAGE_NAME stimforge)
set(CPACK_COMPONENT_STIMFORGE_DESCRIPTION [[Stimulus builder for the KMC simulator
Stimforge builds stimulus workbooks and generates TSL stimulus files for the
simulator. The package holds the builder component and its host application
stimforge.]])

include(CPack)

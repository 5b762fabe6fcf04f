# The installed layout (GNUInstallDirs, any prefix): programs in bin, the Stimforge component in a folder
# of its own under the library folder, Burnwell's help and default device table in its data folder. The
# programs find the last two from their own folder, so that a prefix moved as a whole still works.
# On a multiarch system the library folder is the architecture's under any prefix, as a Debian package
# has it (and so a package holds no ldconfig scripts for a component that is no shared library to link).
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

set(ZEL_COMPONENT_DIR ${CMAKE_INSTALL_LIBDIR}/stimforge)
set(ZEL_BURNWELL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/burnwell)

# `dir` (relative to the prefix, or absolute) as seen from the installed bin folder.
function(zel_from_bin var dir)
  cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE full)
  file(RELATIVE_PATH relative ${CMAKE_INSTALL_FULL_BINDIR} ${full})
  set(${var} ${relative} PARENT_SCOPE)
endfunction()
zel_from_bin(ZEL_COMPONENT_FROM_BIN ${ZEL_COMPONENT_DIR})
zel_from_bin(ZEL_BURNWELL_DATA_FROM_BIN ${ZEL_BURNWELL_DATA_DIR})

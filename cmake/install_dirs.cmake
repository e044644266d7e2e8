# Where the product is installed, and the build tree that mirrors it.
#
# Everything follows from GNUInstallDirs (CMAKE_INSTALL_BINDIR, LIBDIR,
# DATADIR, INCLUDEDIR, ...), so a prefix of /usr gives the multiarch
# library folder and any prefix or DESTDIR works alike:
#   <bindir>/blzwahl, vgstar, maskc      the commands
#   <libdir>/blzwahl/                    the program folder: everything
#                                        called by name and libblzrt.so
#   <datadir>/blzwahl/ueber.frm          the mask library
#   <datadir>/blzwahl/bundesbank-blz-... the shipped Bundesbank edition
#   <includedir>/blzwahl.h, <libdir>/pkgconfig/blzwahl.pc
# The installed programs find each other through relative paths only (the
# run path $ORIGIN/..., the mask library from the program folder), so an
# installation may be moved as a whole.
include(GNUInstallDirs)

set(BLZ_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/blzwahl)
set(BLZ_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/blzwahl)
set(BLZ_INSTALL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(BLZ_INSTALL_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(_full_programs ${CMAKE_INSTALL_FULL_LIBDIR}/blzwahl)
set(_full_data ${CMAKE_INSTALL_FULL_DATADIR}/blzwahl)
set(_full_pkgconfig ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)

# The relative paths the installed files use to find each other.
file(RELATIVE_PATH BLZ_COMMAND_TO_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR}
     ${_full_programs})
file(RELATIVE_PATH BLZ_PROGRAMS_TO_DATA ${_full_programs} ${_full_data})
file(RELATIVE_PATH BLZ_PKGCONFIG_TO_PREFIX ${_full_pkgconfig}
     ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH BLZ_PKGCONFIG_TO_INCLUDE ${_full_pkgconfig}
     ${CMAKE_INSTALL_FULL_INCLUDEDIR})
file(RELATIVE_PATH BLZ_PKGCONFIG_TO_PROGRAMS ${_full_pkgconfig}
     ${_full_programs})
file(RELATIVE_PATH BLZ_PKGCONFIG_TO_DATA ${_full_pkgconfig} ${_full_data})

# The build tree lays the commands and the program folder out as they are
# installed (build/bin, build/lib/blzwahl or build/lib/<multiarch>/blzwahl),
# so that the command carries the same run path in both and is never
# rewritten at installation.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
cmake_path(ABSOLUTE_PATH BLZ_COMMAND_TO_PROGRAMS
           BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} NORMALIZE
           OUTPUT_VARIABLE BLZ_PROGRAM_DIR)
cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${BLZ_PROGRAM_DIR}" NORMALIZE
           _inside_build)
if(NOT _inside_build)
  message(FATAL_ERROR
    "The program folder ${_full_programs} is not reachable from the command "
    "folder ${CMAKE_INSTALL_FULL_BINDIR} within the prefix; choose "
    "CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_LIBDIR below one prefix.")
endif()
string(REGEX REPLACE "/$" "" BLZ_PROGRAM_DIR "${BLZ_PROGRAM_DIR}")
file(MAKE_DIRECTORY ${BLZ_PROGRAM_DIR})

# The layout as shell variables, for the install and package tests.
configure_file(${CMAKE_CURRENT_LIST_DIR}/install_layout.sh.in
               ${CMAKE_BINARY_DIR}/install_layout.sh @ONLY)

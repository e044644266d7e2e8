# The package: `cpack -G DEB` in the build tree builds a Debian package of
# what `cmake --install` installs (configure with -DCMAKE_INSTALL_PREFIX=/usr
# for the distribution's layout).
#
# The copyright file in the machine-readable Debian format, with the
# license text of LICENSE; SPDX identifier MIT.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n" ""
       _license_terms "${_license}")
set(BLZ_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" _license_terms "${_license_terms}")
string(REGEX REPLACE "\n$" "" _license_terms "${_license_terms}")
string(REGEX REPLACE "\n" "\n " BLZ_LICENSE_TERMS " ${_license_terms}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in
               ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blzwahl)
set(CPACK_PACKAGE_VENDOR "The blzwahl developers")
set(BLZ_PACKAGE_CONTACT
    "The blzwahl developers <maintainers@users.noreply.c-seed-d709fb85.example>"
    CACHE STRING "The Debian package's maintainer (name <address>)")
set(CPACK_PACKAGE_CONTACT "${BLZ_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "German bank sort-code directory: selection dialog and callable program")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A text-mode dialog for the German bank sort-code directory (BLZ): a
paged selection list of banks with wild-card search, adding, changing,
copying and deleting under record locks, several users on one file.
.
The blzwahl command prints the chosen bank; blzwahl.so is called by name
from C and GnuCOBOL programs. blzwahl import reads the Deutsche
Bundesbank's quarterly Bankleitzahlendatei; its December 2022 edition
comes with the package. Also vgstar, the wild-card comparison, and maskc,
the mask compiler.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages, worked out by dpkg-shlibdeps from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpq is loaded by name only when a store on a server is used, so the
# binaries do not name it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libpq5)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ncurses-term)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnucobol3")
# The binary packages install at the prefix the tree was configured for
# (the install folders and the multiarch library folder follow from it);
# read by cpack for each generator.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_generators.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_generators.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_generators.cmake)
# The Debian package's changelogs (deb_docs.cmake.in).
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb_docs.cmake.in
               ${CMAKE_BINARY_DIR}/deb_docs.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/deb_docs.cmake)
set(CPACK_STRIP_FILES ON)
# `make package_source`: the tree without build trees and repository.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build[^/]*/" "/_CPack_Packages/")
include(CPack)

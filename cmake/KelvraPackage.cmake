# `cpack -G DEB` in a build folder: a Debian package of both programs and their desktop files,
# installed under the build's install prefix (the release preset: /usr).
set(CPACK_PACKAGE_NAME kelvra)
set(CPACK_PACKAGE_VENDOR "Kelvra")
set(CPACK_PACKAGE_CONTACT "Kelvra developers <kelvra@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trims and renames Nintendo DS ROM collections")
# The package's extended description: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvra trims the unused tail off Nintendo DS ROM images, loose or inside zip,
rar and 7z archives: in place, as a copy beside the original, or into an output
folder. It renames ROMs, their save files and their archives from a release
database, and identifies ROMs against a DAT file.
The package holds the Qt window program, kelvra, and a headless tool,
kelvra-batch, that runs the same trims and renames from scripts and can undo a
rename run from its journal.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KELVRA_LAZY_LIBRARIES)
  # Opened on first use, so dpkg-shlibdeps does not see them (Debian 12's package names).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13, libunrar5, libcurl4, libssl3")
  if(ISAL_FOUND)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libisal2")
  endif()
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)

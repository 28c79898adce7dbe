# `cpack -G DEB` in a build tree makes picvane_VERSION_ARCH.deb of everything
# `cmake --install` puts in place, with its dependencies read from the shared
# libraries the programs link (dpkg-shlibdeps).

set(PV_PACKAGE_MAINTAINER "Picvane maintainers <picvane@packages.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

# Directories made by the package's installation, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME picvane)
set(CPACK_PACKAGE_VENDOR "Picvane")
set(CPACK_PACKAGE_CONTACT "${PV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture viewer and converter for JPEG, GIF and Targa")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_documents.cmake)
set(CPACK_PV_DOCUMENTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PV_RELEASE_DATE ${PV_RELEASE_DATE})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Picvane opens JPEG, GIF and Targa pictures, shows them on displays of any
depth, edits them (rotate, flip, resize, hue, saturation and value, colour
balance) and saves them as JPEG, GIF, Targa, Windows BMP or OS/2 BMP.
.
The package holds three programs: picvane, the desktop viewer, editor and
converter; picvanev, a viewer of JPEG and GIF pictures only; and
picvane-convert, the command-line converter over the same code, which
converts lists of any length on every core.")

include(CPack)

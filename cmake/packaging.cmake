# The Debian package, made by CPack from what the install rules put in
# (scripts/package runs it on a release build). The version is the
# project's one version; the dependencies are worked out from the binaries
# by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME ${T720X_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Keldmont Corp.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nvRAM image builder, diagnostics and production tools for T720x PCI boards")
# dpkg shows the description as it stands: lines of less than 80
# characters, broken here.
set(CPACK_PACKAGE_DESCRIPTION
    "Tools for boards that carry the T720x PCI bridge chip. promkit is a\n"
    "full-screen builder of the chip's configuration nvRAM image: it loads,\n"
    "edits, shows and saves the image and writes it into a board's nvRAM.\n"
    "pcidiag is a console diagnostics program (PCI BIOS report, device\n"
    "listing, register screens, mailbox and FIFO tests). t720x does\n"
    "promkit's image, file and device work as a command line for scripts\n"
    "and production lines. t720x-sim makes and changes the simulated PCs\n"
    "that the tools run on without hardware, and helpc compiles promkit's\n"
    "help file.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_CONTACT ${T720X_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpci is loaded when the Linux machine is opened, so the binaries do not
# name it and dpkg-shlibdeps cannot find it: it is named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpci3")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The control files with the modes dpkg gives its own (0644).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

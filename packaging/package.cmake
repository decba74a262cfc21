# The Debian package of the suite (tools/package builds it). Its dependencies are found
# from the programs themselves by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnholt-utilities)
set(CPACK_PACKAGE_VENDOR Varnholt)
set(CPACK_PACKAGE_CONTACT "Varnholt utilities developers <utilities@varnholt.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Diagnostics, configuration and firmware tools for Varnholt I/O modules")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tessaro reads and works with Varnholt I/O modules over serial lines, Modbus TCP and "
    "USB; ethconfig sets the network settings of the Ethernet modules; serialmode sets the "
    "interface of the USB-to-serial adapters; riftup and velriftup write firmware; velkorsim "
    "simulates modules. The corvex library and its headers come along.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libserialmode comes with the package itself, so no other package has to provide it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/serialmode)
# The rule that opens the maker's devices to the user is read by udev.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS udev)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The two Debian packages of the suite (tools/package builds them): varnholt-utilities with the
# programs, and libcorvex-dev for developers building against corvex. The programs'
# dependencies are found from the programs themselves by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL suite development)
set(CPACK_PACKAGE_NAME varnholt-utilities)
set(CPACK_PACKAGE_VENDOR Varnholt)
set(CPACK_PACKAGE_CONTACT "Varnholt utilities developers <utilities@varnholt.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE varnholt-utilities)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_SUITE_PACKAGE_NAME varnholt-utilities)
set(CPACK_DEBIAN_SUITE_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_SUITE_DESCRIPTION
    "Diagnostics, configuration and firmware tools for Varnholt I/O modules
Tessaro reads and works with Varnholt I/O modules over serial lines,
Modbus TCP and USB; ethconfig sets the network settings of the Ethernet
modules; serialmode sets the interface of the USB-to-serial adapters;
riftup and velriftup write firmware; velkorsim simulates modules;
corvex-scan and corvex-monitor find the modules on a line and show its
traffic; corvex-gateway shares serial lines with Modbus TCP clients.")
set(CPACK_DEBIAN_SUITE_PACKAGE_SHLIBDEPS ON)
# libserialmode lies in the package's own folder, so no other package has to provide it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/serialmode)
# debconf asks whether ethconfig may recover modules for every user, setcap grants it;
# `ip` builds the demo's network of modules when ethconfig --demo runs as root; udev reads
# the rule that opens the maker's devices to the user at the desk; useradd (passwd) makes
# corvex-gateway's system user where systemd-sysusers is missing.
set(CPACK_DEBIAN_SUITE_PACKAGE_DEPENDS "debconf (>= 0.5) | debconf-2.0, libcap2-bin, passwd")
set(CPACK_DEBIAN_SUITE_PACKAGE_RECOMMENDS "iproute2, udev")
set(CPACK_DEBIAN_SUITE_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/deb/config
    ${CMAKE_CURRENT_LIST_DIR}/deb/templates
    ${CMAKE_CURRENT_LIST_DIR}/deb/postinst
    ${CMAKE_CURRENT_LIST_DIR}/deb/prerm
    ${CMAKE_CURRENT_LIST_DIR}/deb/postrm)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcorvex-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Varnholt I/O module access library (development files)
corvex reaches Varnholt I/O modules over serial lines (Modbus RTU),
Modbus TCP and USB, finds and configures the Ethernet modules and reads
the bus traffic. This package holds its headers, its static libraries,
its pkg-config file (pkg-config --cflags --libs corvex) and the document
of what each operation puts on the wire. The headers need C++20.")
# corvex.pc requires libmodbus, whose pkg-config file comes with its development package.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libmodbus-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)

include(CPack)

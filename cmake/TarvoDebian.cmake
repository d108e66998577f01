# The Debian packages, made by `cpack -G DEB` from an install to /usr:
#   libtarvo0        libtarvo.so.0, stripped (its debug information in libtarvo0-dbgsym)
#   libtarvo-dev     the headers, the CMake package, tarvo.pc, libtarvo.a and the libtarvo.so link
#   tarvo-tools      tarvo-cli and tarvo-sim with its demo fleet (and whatever else the tools
#                    install without naming a component)
set(TARVO_MAINTAINER "TarvoLib maintainers <maintainers@tarvo.example>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvolib)
set(CPACK_PACKAGE_VENDOR "TarvoLib")
set(CPACK_PACKAGE_CONTACT "${TARVO_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shlibs file and ldconfig trigger of libtarvo0, the one package with a shared library.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# tarvo-cli links libtarvo.so.0 of this build, which dpkg-shlibdeps finds here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
# The binaries' debug information goes into the -dbgsym packages, and CPack strips them.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarvo0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# ldconfig runs by the trigger, as Debian policy wants (CPack itself only calls it).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "client library of the monitoring platform
TarvoLib connects an application to the platform's gateway and web
services: one JSON command entry point with a plain C ABI, and a
callback for what the platform pushes.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtarvo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libtarvo0 (= ${PROJECT_VERSION}), libjsoncpp-dev, libssl-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "client library of the monitoring platform (development files)
The headers TarvoLib.h (C and C++) and TarvoInterfaces.h (C++), the
CMake package (find_package(Tarvo)), the pkg-config file tarvo.pc and
the static library libtarvo.a.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tarvo-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libtarvo0 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "command shell and platform simulator for TarvoLib
tarvo-cli runs the library's commands at a prompt; tarvo-sim is the
platform on loopback, with a demo fleet, for an application's own
tests.")

# Each package's own copyright file and changelog, where Debian policy puts them.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/debian/changelog)
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component})
endforeach()

include(CPack)

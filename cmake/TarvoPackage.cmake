# The library as an installed package: libtarvo.so with its SONAME links, the public header,
# a CMake package (find_package(Tarvo) gives Tarvo::tarvo), tarvo.pc for pkg-config, and
# tarvo-cli and tarvo-sim (with its demo fleet, for an application's own tests) beside them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARVO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvo)

# Components, as the packages split them: runtime (the shared library), dev (what an
# application is built with), tools (the programs).
install(TARGETS tarvo EXPORT TarvoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/include/tarvo/TarvoLib.h
              ${CMAKE_SOURCE_DIR}/include/tarvo/TarvoInterfaces.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvo COMPONENT dev)

# libtarvo.a, for an application linked statically (tarvo.pc's private part names what it
# needs besides).
if(NOT WIN32)
  add_library(tarvo_archive STATIC $<TARGET_OBJECTS:tarvo_objects>)
  set_target_properties(tarvo_archive PROPERTIES OUTPUT_NAME tarvo)
  install(TARGETS tarvo_archive ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  # Installed without its debug information, as Debian leaves a static library.
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libtarvo.a\")" COMPONENT dev)
endif()

install(EXPORT TarvoTargets NAMESPACE Tarvo:: DESTINATION ${TARVO_PACKAGE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarvoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/TarvoConfig.cmake
  INSTALL_DESTINATION ${TARVO_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/TarvoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/TarvoConfig.cmake
              ${CMAKE_BINARY_DIR}/package/TarvoConfigVersion.cmake
  DESTINATION ${TARVO_PACKAGE_DIR} COMPONENT dev)

# tarvo.pc finds the prefix from its own place, so the package works wherever it is installed
# (cmake --install --prefix, DESTDIR, or moved afterwards).
file(RELATIVE_PATH TARVO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TARVO_PC_TO_PREFIX "${TARVO_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvo.pc.in ${CMAKE_BINARY_DIR}/package/tarvo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/tarvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)

if(TARGET tarvo-cli)
  # Installed beside the library, tarvo-cli finds it through its own location; in the system's
  # library folder (a package for /usr) it needs no search path of its own.
  if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    set_target_properties(tarvo-cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS tarvo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

if(TARGET tarvo-sim)
  install(TARGETS tarvo-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/sim/fleet/demo-fleet.json
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo COMPONENT tools)
endif()

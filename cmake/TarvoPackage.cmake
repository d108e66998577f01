# The library as an installed package: libtarvo.so with its SONAME links, the public header,
# a CMake package (find_package(Tarvo) gives Tarvo::tarvo), tarvo.pc for pkg-config, and
# tarvo-cli and tarvo-sim (with its demo fleet, for an application's own tests) beside them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARVO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvo)

install(TARGETS tarvo EXPORT TarvoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/tarvo/TarvoLib.h
              ${CMAKE_SOURCE_DIR}/include/tarvo/TarvoInterfaces.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvo)

install(EXPORT TarvoTargets NAMESPACE Tarvo:: DESTINATION ${TARVO_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarvoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/TarvoConfig.cmake
  INSTALL_DESTINATION ${TARVO_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/TarvoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/TarvoConfig.cmake
              ${CMAKE_BINARY_DIR}/package/TarvoConfigVersion.cmake
  DESTINATION ${TARVO_PACKAGE_DIR})

# tarvo.pc finds the prefix from its own place, so the package works wherever it is installed
# (cmake --install --prefix, DESTDIR, or moved afterwards).
file(RELATIVE_PATH TARVO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TARVO_PC_TO_PREFIX "${TARVO_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvo.pc.in ${CMAKE_BINARY_DIR}/package/tarvo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/tarvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET tarvo-cli)
  # Installed beside the library, tarvo-cli finds it through its own location.
  set_target_properties(tarvo-cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS tarvo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET tarvo-sim)
  install(TARGETS tarvo-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/tools/sim/fleet/demo-fleet.json
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo)
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Public headers: library_api.h and the *_api.h headers it includes, kept in their folders.
file(GLOB ORX_PUBLIC_HEADERS RELATIVE ${CMAKE_SOURCE_DIR}/src CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/*/*_api.h)
foreach(header ${ORX_PUBLIC_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES src/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Orx32P/${dir})
endforeach()

install(TARGETS Orx32P EXPORT Orx32PTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT Orx32PTargets NAMESPACE Orx32P::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orx32P)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/Orx32PConfig.cmake.in
  ${CMAKE_BINARY_DIR}/Orx32PConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orx32P)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/Orx32PConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/Orx32PConfig.cmake ${CMAKE_BINARY_DIR}/Orx32PConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orx32P)

# Relocatable: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH ORX_PC_RELATIVE_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_SOURCE_DIR}/cmake/Orx32P.pc.in ${CMAKE_BINARY_DIR}/Orx32P.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/Orx32P.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

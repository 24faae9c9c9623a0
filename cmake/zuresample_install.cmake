# Installation: the shared library (versioned SONAME), the static library,
# the headers under include/zuresample/, a prefix-relative zuresample.pc and
# the CMake package (find_package(zuresample) gives zuresample::zuresample
# and zuresample::zuresample_static), everything under GNUInstallDirs' own
# directories.  Both put include/ and include/zuresample/ on the include
# path, so that <zuresample/zu_stream.h> and the flat "zu_stream.h" of
# earlier releases both work.  The tools and plugins install themselves.
include(CMakePackageConfigHelpers)

install(TARGETS zuresample zuresample_static EXPORT zuresampleTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(ZU_INSTALL_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/zuresample)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${ZU_INSTALL_HEADER_DIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

set(ZU_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zuresample)
install(EXPORT zuresampleTargets NAMESPACE zuresample:: DESTINATION ${ZU_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zuresampleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zuresampleConfig.cmake
  INSTALL_DESTINATION ${ZU_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zuresampleConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zuresampleConfig.cmake ${PROJECT_BINARY_DIR}/zuresampleConfigVersion.cmake
  DESTINATION ${ZU_CMAKE_PACKAGE_DIR})

# The .pc file finds the prefix from its own place, so that an installed
# tree can move (and `cmake --install --prefix` can pick another one).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZU_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZU_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ZU_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH zu_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" zu_pc_up "${zu_pc_up}")
  set(ZU_PC_PREFIX "\${pcfiledir}/${zu_pc_up}")
  set(ZU_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ZU_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zuresample.pc.in ${PROJECT_BINARY_DIR}/zuresample.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zuresample.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

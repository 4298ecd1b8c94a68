# cmake --install: the two libraries (versioned, with a SONAME), the public
# headers, the programs qav and zel and the segmentation programs zel_seg and
# zel_crf_compile, the query translator utils/Parser.lua,
# pkg-config files and a CMake package (find_package(qavzel)), in the GNU
# install folders under the prefix given at install time.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QZ_DATA_DIR ${CMAKE_INSTALL_DATADIR}/qavzel)
set(QZ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qavzel)

foreach(lib qavlib zellib)
  set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endforeach()
# "--version" of the programs names the package's version beside the engine's.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/tools/qav/main.cpp ${PROJECT_SOURCE_DIR}/zel/service/command_line.cpp
             DIRECTORY ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tools/qav
             APPEND PROPERTY COMPILE_DEFINITIONS QZ_PACKAGE_VERSION="${PROJECT_VERSION}")

# Installed programs find the libraries beside their own folder, wherever the
# prefix is put. They carry that run path in the build too: a build run path
# that the install rewrites in place is padded with empty entries, which the
# loader takes for the working folder, so a program run from a build folder
# would load any libc.so.6 or liblua5.4.so.0 lying where it was started. The
# folder the run path names from the programs' folders (tools/qav, tools/zel)
# is a folder of the build (tools/lib with the default install folders) that
# links to the libraries.
set(installed_programs qav zel zel_seg zel_crf_compile)
file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(${installed_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}" BUILD_WITH_INSTALL_RPATH ON)
foreach(program ${installed_programs})
  target_link_options(${program} PRIVATE -Wl,--enable-new-dtags)
endforeach()
get_target_property(programs_dir qav BINARY_DIR)
cmake_path(ABSOLUTE_PATH bin_to_lib BASE_DIRECTORY ${programs_dir} NORMALIZE OUTPUT_VARIABLE build_lib_dir)
cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${build_lib_dir} NORMALIZE build_lib_dir_inside)
if(NOT build_lib_dir_inside)
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR (${CMAKE_INSTALL_LIBDIR}) lies too far from CMAKE_INSTALL_BINDIR "
                      "(${CMAKE_INSTALL_BINDIR}): the programs of the build would look for the libraries "
                      "outside the build folder, in ${build_lib_dir}")
endif()
foreach(lib qavlib zellib)
  add_custom_command(TARGET ${lib} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${build_lib_dir}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_SONAME_FILE:${lib}> ${build_lib_dir}/$<TARGET_SONAME_FILE_NAME:${lib}>)
endforeach()

# The retrieval library looks for the translator in the data folder of its
# own install, reached from the folder it was loaded from.
file(RELATIVE_PATH lib_to_data ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_DATADIR}/qavzel)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/qav/service/query/parser_script_places.cpp
             APPEND PROPERTY COMPILE_DEFINITIONS QZ_LIBRARY_TO_DATA="${lib_to_data}")
# A program of the build finds it in the folders above its own, as it finds the
# checkout's when the build lies inside the checkout: the build holds a copy of
# the script its library was built with, so a build made elsewhere runs too.
add_custom_command(TARGET qavlib POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/utils/Parser.lua ${PROJECT_BINARY_DIR}/utils/Parser.lua)

install(TARGETS qavlib zellib EXPORT qavzelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB public_headers ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/utils/Parser.lua DESTINATION ${QZ_DATA_DIR}/utils)

# The pkg-config files name the prefix relative to their own folder, so that
# a prefix moved as a whole (or staged and put elsewhere) still builds hosts.
function(qz_pkgconfig_file lib)
  file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(libdir ${CMAKE_INSTALL_LIBDIR})
  set(includedir ${CMAKE_INSTALL_INCLUDEDIR})
  set(datadir ${QZ_DATA_DIR})
  set(version ${PROJECT_VERSION})
  set(pc ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${lib}.pc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${lib}.pc.in ${pc} @ONLY)
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
qz_pkgconfig_file(qavlib)
qz_pkgconfig_file(zellib)

install(EXPORT qavzelTargets NAMESPACE qavzel:: DESTINATION ${QZ_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qavzelConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/qavzelConfig.cmake
                              INSTALL_DESTINATION ${QZ_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qavzelConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qavzelConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/qavzelConfigVersion.cmake
        DESTINATION ${QZ_CMAKE_DIR})

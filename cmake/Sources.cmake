# Each source folder becomes one object library; new files are picked up by
# the glob on the next build (CONFIGURE_DEPENDS).
function(qz_object_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
  # A library's exported main joins only the library and its program.
  list(FILTER srcs EXCLUDE REGEX "/exported_main\\.cpp$")
  if(NOT srcs)
    # An empty folder still yields a (trivially empty) library.
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(${name} PRIVATE QZ_BUILDING_LIBRARY)
endfunction()

# The tests' own code is compiled without optimization in every build type:
# each assertion expands into much code, and optimizing it (under the
# sanitizers, then instrumenting it) cost more than half a build's processor
# time, while the tests spend their running time in the libraries, which keep
# their build's flags. Otherwise the code is compiled as the build type has it
# (NDEBUG, sanitizers), so a break there still shows. Drivers that time or
# search (benchmarks, fuzzing) keep the build's optimization.
function(qz_unoptimized_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# GoogleTest's header is compiled once per build and taken by every test
# file: parsing it was a quarter of what an unoptimized test file cost. It is
# compiled in a program of its own (it runs no test) with the flags of the
# test code, since a precompiled header serves only code compiled alike.
function(qz_test_header_program)
  add_executable(qz_test_header ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  qz_unoptimized_test_code(qz_test_header)
  target_link_libraries(qz_test_header PRIVATE GTest::gtest GTest::gtest_main)
  target_precompile_headers(qz_test_header PRIVATE <gtest/gtest.h>)
  qz_ccache_takes_precompiled_headers(qz_test_header)
endfunction()

# The compiler cache stores and finds objects built with a precompiled header
# only when told that the header's macros and times may be taken as they are
# (the header is made anew in every build folder); without it each such
# object is compiled again in every build.
function(qz_ccache_takes_precompiled_headers target)
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher MATCHES "(^|/|;)ccache$")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${launcher}")
  endif()
endfunction()

# One GoogleTest program per test folder. The support library comes first on
# the link line: it uses the encoding converters of the library under test.
function(qz_test_program name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  qz_unoptimized_test_code(${name})
  target_precompile_headers(${name} REUSE_FROM qz_test_header)
  qz_ccache_takes_precompiled_headers(${name})
  target_link_libraries(${name} PRIVATE qz_testsupport ${ARGN} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ENVIRONMENT "QZ_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    DISCOVERY_TIMEOUT 120)
endfunction()

# Links a shared library with a version script built from its export list
# (tests/exports/<lib>.txt), so that nothing else leaks out: template code of
# the standard library is otherwise exported with default visibility.
function(qz_export_list target list)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines)
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      string(APPEND names "    ${line};\n")
    endif()
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  if(names)
    set(names "  global:\n${names}")
  endif()
  # Written only when its text changes: the libraries are linked anew
  # whenever the script is newer, and every configure would make it so.
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n${names}  local: *;\n};\n" @ONLY)
  target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

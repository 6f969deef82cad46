# GoogleTest: the system's package natively; built from Debian's sources for Windows.
if(CMAKE_CROSSCOMPILING)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  endif()
  set(QUORLIN_GTEST_LIBS gtest gmock)
else()
  find_package(GTest REQUIRED)
  set(QUORLIN_GTEST_LIBS GTest::gtest GTest::gmock)
endif()
include(GoogleTest)

# The test entry, compiled once, carries the precompiled GoogleTest and
# standard headers that every test executable reuses: most of a test file's
# compile time is those headers.
add_library(quorlin_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
target_link_libraries(quorlin_test_main PUBLIC ${QUORLIN_GTEST_LIBS} quorlin_platform PRIVATE quorlin_options)
target_include_directories(quorlin_test_main PRIVATE ${CMAKE_SOURCE_DIR})
target_precompile_headers(quorlin_test_main PRIVATE
  <gtest/gtest.h> <algorithm> <atomic> <chrono> <functional> <map> <memory> <mutex> <string> <thread> <vector>)

# quorlin_add_test(NAME SOURCES ... LIBS ... [TIMEOUT s] [NETWORK])
# Natively each GoogleTest case becomes its own CTest test; under wine a whole
# executable is one CTest test, because starting wine per case costs seconds.
# NETWORK marks tests that use real sockets (fixed ports, broadcasts, timing
# against peers): they take the "network" lock and never run side by side,
# while the rest of the suite runs in parallel.
function(quorlin_add_test name)
  cmake_parse_arguments(ARG "NETWORK" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorlin_test_main quorlin_options)
  target_precompile_headers(${name} REUSE_FROM quorlin_test_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set(lock "")
  if(ARG_NETWORK)
    set(lock RESOURCE_LOCK network)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 ${lock})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${lock})
  endif()
endfunction()

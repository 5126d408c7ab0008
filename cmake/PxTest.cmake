# px_test(name SOURCES ... LIBS ...): a GoogleTest program registered with CTest. Natively
# each test case is its own CTest test; under Wine each program is one test, and its
# cases are counted from its output.
function(px_test name)
  if(NOT PX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# add_unit_test(name SOURCES a.cpp ... LIBS lib ...)
# Builds one GoogleTest program, linked with the shared test helpers
# (tests/support), and registers its tests with CTest.
include(GoogleTest)
function(add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vxtesthost vxtestfiles GTest::gtest
                        GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VX_CORPUS_DIR="${VX_CORPUS_DIR}"
    VX_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) every process costs a start-up: one CTest
    # entry per program, which runs all its tests and names the failures.
    set(filter "")
    if(COMMAND vx_wine_test_filter)
      vx_wine_test_filter(${name} filter)  # cases where Wine and our stand-in differ
    endif()
    add_test(NAME ${name} COMMAND ${name} ${filter})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

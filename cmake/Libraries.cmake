# One static library per folder of src/, and one test executable per library.
set(QORJ5_LIBRARIES "")

# qorj5_library(name PUBLIC_DEPS dep...): src/<name>/**/*.cpp as the static library <name>.
# Folders without sources are skipped; dependencies on skipped libraries are dropped.
function(qorj5_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set(deps "")
  foreach(dep IN LISTS ARG_PUBLIC_DEPS)
    if(TARGET ${dep})
      list(APPEND deps ${dep})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${deps})
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/${name}/Extra.cmake)
    include(${PROJECT_SOURCE_DIR}/src/${name}/Extra.cmake)
  endif()
  set(QORJ5_LIBRARIES ${QORJ5_LIBRARIES} ${name} PARENT_SCOPE)
endfunction()

# tests/<lib>/**/*.cpp as <lib>_tests, each test case registered with CTest.
function(qorj5_tests lib)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${lib}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${lib}_tests ${sources})
  target_include_directories(${lib}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${lib}_tests PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${lib}_tests PRIVATE
    QORJ5_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QORJ5_BUILD_DIR="${PROJECT_BINARY_DIR}")
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/${lib}/Extra.cmake)
    include(${PROJECT_SOURCE_DIR}/tests/${lib}/Extra.cmake)
  endif()
  gtest_discover_tests(${lib}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${QORJ5_HANG_GUARD}
    TEST_FILTER "-Headless*"
    PROPERTIES LABELS ${lib})
  # Suites named Headless* draw with Mesa's llvmpipe, whose compiled shader state is never
  # freed and has no symbols to suppress: they run without leak detection.
  gtest_discover_tests(${lib}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${QORJ5_HANG_GUARD}
    TEST_FILTER "Headless*"
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" LABELS ${lib})
endfunction()

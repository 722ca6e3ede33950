# The leak suppressions of cmake/lsan.supp built into every executable linked with AddressSanitizer,
# as LeakSanitizer's default suppressions: a run without LSAN_OPTIONS ignores the same system
# libraries' leaks as the test scripts do. The list is written once, in cmake/lsan.supp; the C++
# source is generated from it when the build is configured.

# The suppressions as the body of a C++ string literal, one "\n"-ended line per suppression.
function(qorj5_lsan_suppressions_literal file out)
  file(STRINGS ${file} lines)
  set(literal "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REPLACE "\\" "\\\\" line "${line}")
    string(REPLACE "\"" "\\\"" line "${line}")
    string(APPEND literal "    \"${line}\\n\"\n")
  endforeach()
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()

# Every executable target of `dir` and the folders below it.
function(qorj5_executables dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qorj5_executables(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Links the suppressions into each executable built with AddressSanitizer: all of them when the
# build's sanitizers include it, else those that ask for it themselves (the fuzz targets).
function(qorj5_link_lsan_suppressions)
  set(supp ${PROJECT_SOURCE_DIR}/cmake/lsan.supp)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${supp})
  qorj5_lsan_suppressions_literal(${supp} QORJ5_LSAN_SUPPRESSIONS)
  set(source ${PROJECT_BINARY_DIR}/generated/LsanSuppressions.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT [=[
// Generated from cmake/lsan.supp when the build is configured: edit that file instead.
extern "C" const char* __lsan_default_suppressions() {
    return
@QORJ5_LSAN_SUPPRESSIONS@        "";
}

// Libraries stay loaded until the process ends: a library unloaded before the leak check (the GL
// driver, when a display shuts down) leaves what it never freed under an unknown module, which
// no suppression can name.
extern "C" __attribute__((visibility("default"), used)) int dlclose(void*) {
    return 0;
}
]=] @ONLY)
  set(all_sanitized OFF)
  if(QORJ5_SANITIZE MATCHES "address")
    set(all_sanitized ON)
  endif()
  qorj5_executables(${PROJECT_SOURCE_DIR} executables)
  foreach(target IN LISTS executables)
    get_target_property(options ${target} LINK_OPTIONS)
    if(all_sanitized OR options MATCHES "-fsanitize=[^;]*address")
      if(NOT TARGET lsan_suppressions)
        add_library(lsan_suppressions OBJECT ${source})
      endif()
      target_link_libraries(${target} PRIVATE lsan_suppressions)
      # Exported, so that the libraries' own calls reach it.
      target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=dlclose")
    endif()
  endforeach()
endfunction()

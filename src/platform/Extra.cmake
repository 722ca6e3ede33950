target_link_libraries(${name} PUBLIC qorj5::turbojpeg qorj5::curl qorj5::openal qorj5::mpg123 qorj5::freetype qorj5::libav)
# Web dialogs: WebKitGTK when installed (without it they fail to load with a clear error). They
# are a module beside the program, loaded on the first web dialog: WebKitGTK's libraries stay
# out of the start.
get_target_property(QORJ5_PLATFORM_SOURCES ${name} SOURCES)
list(FILTER QORJ5_PLATFORM_SOURCES EXCLUDE REGEX "/WebKitDialog\\.cpp$")
set_property(TARGET ${name} PROPERTY SOURCES ${QORJ5_PLATFORM_SOURCES})
target_link_libraries(${name} PUBLIC ${CMAKE_DL_LIBS})
pkg_check_modules(QORJ5_WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
if(QORJ5_WEBKIT_FOUND)
  add_library(qorj5_webkit MODULE ${PROJECT_SOURCE_DIR}/src/platform/WebKitDialog.cpp)
  target_include_directories(qorj5_webkit PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qorj5_webkit PRIVATE PkgConfig::QORJ5_WEBKIT)
  set_target_properties(qorj5_webkit PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
                                                CXX_VISIBILITY_PRESET hidden)
  # Only its entry is exported. The standard library's template code (shared_ptr's release...)
  # is in WebKit's libraries too, which call it through their exports: a copy exported by the
  # module or the program would run in their place, and ours is checked by UBSan, whose type
  # checks fail on WebKit's objects (built without RTTI).
  target_link_options(qorj5_webkit PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/src/platform/WebKitModule.map")
  set_property(TARGET qorj5_webkit APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/platform/WebKitModule.map)
  target_compile_definitions(${name} PRIVATE
    QORJ5_WEBKIT_MODULE="$<TARGET_FILE_NAME:qorj5_webkit>"
    QORJ5_WEBKIT_MODULE_DIR="$<TARGET_FILE_DIR:qorj5_webkit>")
endif()

# qorj5_web_module_host(target): a program that loads the web dialogs module. It exports the
# platform symbols the module takes from it, and else only what the libraries it links need,
# never shared_ptr's control block code (see the module's exports above).
function(qorj5_web_module_host target)
  if(NOT TARGET qorj5_webkit)
    return()
  endif()
  set(list ${PROJECT_SOURCE_DIR}/src/platform/WebKitHost.list)
  set(map ${PROJECT_SOURCE_DIR}/src/platform/WebKitHost.map)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${list}"
                                        "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list} ${map})
  add_dependencies(${target} qorj5_webkit)
endfunction()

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
  target_compile_definitions(${name} PRIVATE
    QORJ5_WEBKIT_MODULE="$<TARGET_FILE_NAME:qorj5_webkit>"
    QORJ5_WEBKIT_MODULE_DIR="$<TARGET_FILE_DIR:qorj5_webkit>")
endif()

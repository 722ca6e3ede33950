target_link_libraries(${name} PUBLIC qorj5::turbojpeg qorj5::curl qorj5::openal qorj5::mpg123 qorj5::freetype qorj5::libav)
# Web dialogs: WebKitGTK when installed (without it they fail to load with a clear error).
pkg_check_modules(QORJ5_WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
if(QORJ5_WEBKIT_FOUND)
  target_link_libraries(${name} PRIVATE PkgConfig::QORJ5_WEBKIT)
  target_compile_definitions(${name} PRIVATE QORJ5_HAVE_WEBKIT=1)
endif()

target_link_libraries(${name} PUBLIC qorj5::turbojpeg qorj5::curl qorj5::openal qorj5::mpg123 qorj5::freetype qorj5::libav)

target_link_libraries(${name} PUBLIC qorj5::zlib)

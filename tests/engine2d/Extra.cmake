# The bundle's writers make the sprite-animation and texture fixtures.
if(TARGET bundlewriters)
  target_link_libraries(${lib}_tests PRIVATE bundlewriters)
endif()

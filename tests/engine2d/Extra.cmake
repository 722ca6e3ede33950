# The bundle tool's writers make the sprite-animation and texture fixtures (.anu, PVR, wexo).
if(TARGET bundlewriters)
  target_link_libraries(${lib}_tests PRIVATE bundlewriters)
endif()

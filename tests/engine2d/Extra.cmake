# The bundle tool's writers make the texture fixtures (PVR, wexo).
if(TARGET bundlewriters)
  target_link_libraries(${lib}_tests PRIVATE bundlewriters)
endif()

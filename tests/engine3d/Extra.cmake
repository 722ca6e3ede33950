# The writers of the bundle's model and texture files make round-trip fixtures.
if(TARGET bundlewriters)
  target_link_libraries(${lib}_tests PRIVATE bundlewriters)
endif()
# The bundle's generated models are drawn by the engine.
if(TARGET bundlemakers)
  target_link_libraries(${lib}_tests PRIVATE bundlemakers)
endif()

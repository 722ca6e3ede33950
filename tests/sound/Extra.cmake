# The bundle's sound writers make the WAV and MP3 fixtures.
if(TARGET bundlewriters)
  target_link_libraries(${lib}_tests PRIVATE bundlewriters)
endif()

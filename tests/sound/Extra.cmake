# The bundle's sound writers make the WAV and MP3 fixtures.
if(TARGET bundlewriters)
  target_link_libraries(${lib}_tests PRIVATE bundlewriters)
endif()
# Reports from inside OpenAL Soft are not ours (see the file).
target_sources(${lib}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/LibraryTsanSuppressions.cpp)

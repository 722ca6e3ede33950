# The 2D drawing fixture of the engine2d tests uses the bundle tool's writers.
if(TARGET bundlewriters)
  target_link_libraries(${lib}_tests PRIVATE bundlewriters)
endif()
# The driving-scene tests draw the bundle's generated car and floor.
if(TARGET bundlemakers)
  target_link_libraries(${lib}_tests PRIVATE bundlemakers)
endif()
# Reports from inside OpenAL Soft are not ours (see the file).
target_sources(${lib}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/LibraryTsanSuppressions.cpp)
# The gallery's album upload and the canvas's feed posts run against the social service on loopback.
if(TARGET socialservice)
  target_link_libraries(game_tests PRIVATE socialservice)
  target_include_directories(game_tests PRIVATE ${PROJECT_SOURCE_DIR}/servers/social/tests)
  target_compile_definitions(game_tests PRIVATE QORJ5_HAVE_SOCIAL_SERVICE=1 QORJ5_SOCIAL_LOOPBACK)
endif()

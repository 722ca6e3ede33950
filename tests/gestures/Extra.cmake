# The shape tests write the bundle's triangle templates with the bundle tool's writer.
if(TARGET bundlewriters)
  target_link_libraries(${lib}_tests PRIVATE bundlewriters)
endif()

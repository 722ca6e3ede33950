# The client tests run against the real score server (a child process) and small fakes.
if(TARGET qorj5-score-server)
  target_link_libraries(net_tests PRIVATE scoreserver PkgConfig::HTTPLIB)
  target_compile_definitions(net_tests PRIVATE
    QORJ5_SCORE_SERVER_PROGRAM="$<TARGET_FILE:qorj5-score-server>")
  add_dependencies(net_tests qorj5-score-server)
endif()

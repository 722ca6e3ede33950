# The client tests run against the real score server (a child process) and small fakes.
if(TARGET qorj5-score-server)
  target_link_libraries(net_tests PRIVATE scoreserver PkgConfig::HTTPLIB)
  target_compile_definitions(net_tests PRIVATE
    QORJ5_SCORE_SERVER_PROGRAM="$<TARGET_FILE:qorj5-score-server>")
  add_dependencies(net_tests qorj5-score-server)
endif()
# The web dialogs over a game window run against the social service on loopback.
if(TARGET socialservice)
  target_link_libraries(net_tests PRIVATE socialservice)
  target_include_directories(net_tests PRIVATE ${PROJECT_SOURCE_DIR}/servers/social/tests)
  target_compile_definitions(net_tests PRIVATE QORJ5_SOCIAL_LOOPBACK)
endif()
# The web dialog in the real view is a module that takes the program's own symbols; it runs
# under Xvfb when that is installed (GTK's own allocations that live to the exit are not ours).
if(TARGET qorj5_webkit)
  qorj5_web_module_host(net_tests)
  target_compile_definitions(net_tests PRIVATE QORJ5_WEBKIT_MODULE_PATH="$<TARGET_FILE:qorj5_webkit>")
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME net_webkit_dialog_xvfb COMMAND ${XVFB_RUN} -a $<TARGET_FILE:net_tests>)
    set_tests_properties(net_webkit_dialog_xvfb PROPERTIES LABELS net TIMEOUT ${QORJ5_TEST_TIMEOUT}
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;GTEST_FILTER=SNDialogWebKit*")
  endif()
endif()

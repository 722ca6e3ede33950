# The web dialog's frame is checked in a real WebKitGTK window when one can be opened.
if(TARGET PkgConfig::QORJ5_WEBKIT)
  target_link_libraries(${lib}_tests PRIVATE PkgConfig::QORJ5_WEBKIT)
  target_compile_definitions(${lib}_tests PRIVATE QORJ5_TEST_WEBKIT=1)
  # It loads the web dialogs module too (WebKitGTK's flags export all its symbols, bar those
  # the module's hosts never export).
  qorj5_web_module_host(${lib}_tests)
endif()
# Under Xvfb when it is installed (GTK's own allocations that live to the exit are not ours).
find_program(XVFB_RUN xvfb-run)
if(TARGET PkgConfig::QORJ5_WEBKIT AND XVFB_RUN)
  add_test(NAME platform_webkit_dialog_xvfb COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${lib}_tests>)
  set_tests_properties(platform_webkit_dialog_xvfb PROPERTIES LABELS platform TIMEOUT ${QORJ5_TEST_TIMEOUT}
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;GTEST_FILTER=WebDialog.TheWebKitWindow*")
endif()
# The picture tests rewrite PNG chunk checksums.
target_link_libraries(${lib}_tests PRIVATE qorj5::zlib)

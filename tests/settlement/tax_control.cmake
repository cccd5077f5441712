# Tax-control invoices: the step interpreter against the recording desktop,
# the two dialogs on both engines, and the run against the fake invoicing
# program under an Xvfb server of its own.
vt_add_test(vt_tax_control_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tax_control_run_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tax_control_dialogs_test.cpp
  LIBS vt_settlement vt_fakes vt_other_workstation)

# Against the fake invoicing program on an Xvfb server that the test program
# starts itself (no offscreen platform: the keys and the clipboard are X11's).
add_executable(vt_tax_control_xvfb_tests
  ${CMAKE_CURRENT_LIST_DIR}/tax_control_xvfb_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tax_control_xvfb_test.cpp)
target_link_libraries(vt_tax_control_xvfb_tests PRIVATE vt_settlement vt_fakes vt_test_support)
vt_test_code(vt_tax_control_xvfb_tests)
target_compile_definitions(vt_tax_control_xvfb_tests PRIVATE
  VT_FAKE_TAX_PROGRAM="$<TARGET_FILE:vantrel-fake-taxprog>")
add_dependencies(vt_tax_control_xvfb_tests vantrel-fake-taxprog)
gtest_discover_tests(vt_tax_control_xvfb_tests
  DISCOVERY_TIMEOUT 60
  DISCOVERY_MODE PRE_TEST
  PROPERTIES TIMEOUT 300)

# Tax-control invoices: the step interpreter against the recording desktop,
# the two dialogs on both engines, and the run against the fake invoicing
# program under an Xvfb server of its own.
vt_add_test(vt_tax_control_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tax_control_run_test.cpp
  LIBS vt_settlement vt_fakes)

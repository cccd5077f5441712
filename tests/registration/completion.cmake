# Modifying, cancelling and listing registrations, the pickers and the
# grouped vehicles.
vt_add_test(vt_registration_completion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/completion_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/registration_changes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/registration_list_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pickers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/completion_window_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/long_text_window_test.cpp
  LIBS vt_registration_fixture vt_registration vt_settlement vt_fakes vt_test_xlsx_reader vt_other_workstation)

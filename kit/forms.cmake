# Forms with input masks, pick lists and the file picker.
target_sources(kit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/input_mask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pick_list_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pick_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pick_file_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pick_file.cpp
)

if(T720X_TESTS)
  t720x_test(kit_forms_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/kit_fixture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/form_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/pick_list_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/pick_file_test.cpp
    LIBS kit)
endif()

# The help engine: help_setup, the help stack operations and the help window.
target_sources(kit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/help_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_window.cpp
)
target_link_libraries(kit PUBLIC help_file)

if(T720X_TESTS)
  t720x_test(kit_help_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/kit_fixture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/help_engine_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/help_window_test.cpp
    LIBS kit help_compiler)
endif()

# The help engine: help_setup, the help stack operations and the help window.
target_sources(kit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/help_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_window.cpp
)
target_link_libraries(kit PUBLIC help_file)

# The help file reader, a library of its own so that the help compiler and
# the fuzz target can use it without the rest of the window kit.
add_library(help_file ${CMAKE_CURRENT_LIST_DIR}/help_file.cpp)
target_include_directories(help_file PUBLIC ${PROJECT_SOURCE_DIR})

if(T720X_TESTS)
  t720x_test(help_file_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/help_file_test.cpp
    LIBS help_file)
endif()

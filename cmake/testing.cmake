# t720x_test(<name> SOURCES <files...> LIBS <targets...>): one GoogleTest
# program of a component, its cases registered with CTest one by one. It
# sees the headers beside its own sources under their names from the top of
# the tree, and otherwise only what LIBS export; a test of a library's parts
# links <library>_internals.
function(t720x_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(folders "")
  foreach(source ${T_SOURCES})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR}/${source} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  t720x_headers(${name} PRIVATE ${folders})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

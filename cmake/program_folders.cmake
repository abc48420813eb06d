# t720x_add_program_folders([<result-var>]): adds every sub-folder of the
# current folder that has a build file, one program each, so that a new
# benchmark, tool or fuzz target needs no line elsewhere. The folders added
# go to <result-var>, for a caller that lists what they built.
function(t720x_add_program_folders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(added "")
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
      list(APPEND added ${entry})
    endif()
  endforeach()
  if(ARGC GREATER 0)
    set(${ARGV0} ${added} PARENT_SCOPE)
  endif()
endfunction()

# Include roots: a target sees the headers of the libraries it links and
# nothing else, so a header a component keeps for itself, or one of a
# component the target does not link, fails to compile where it is included.
#
# Sources name headers from the top of the tree ("posix/whole_io.h",
# "machine/sim/description.h"), but the top of the tree is never an include
# folder. Each library gets folders of its own in the build tree instead,
# holding a link to every header it exports under that same name:
#
#   <build>/include_roots/<target>/          what the target exports
#   <build>/include_roots/<target>.internal/ what only its own sources and
#                                            its tests see
#
# t720x_headers(<target> [BASE <folder>] [PUBLIC <item>...]
#               [PRIVATE <item>...] [EXCEPT <pattern>...])
#
# An item is a folder (its headers, not those of its sub-folders, which are
# parts or components of their own), a header, or a wildcard pattern, all
# from BASE (the top of the tree unless given); a header's name in the root
# is its path from BASE. EXCEPT leaves out the headers its patterns match:
# a tests folder, or the part of a folder that another library owns. A library with PRIVATE headers gets
# an interface target <target>_internals that its tests link to see them.
# A target may be named in more than one call (one per BASE).
#
# Folders are read again on every build (CONFIGURE_DEPENDS), so a header
# added to a listed folder is exported without anyone listing it; a library
# whose parts live in sub-folders names them as <folder>/*/*.h, which takes
# in a part added later too.

set(T720X_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include_roots)
# The roots are made anew at each configure, so a header that moved or went
# leaves no link behind that still compiles. Only links live there: removing
# them never touches the headers they point at.
file(REMOVE_RECURSE ${T720X_INCLUDE_ROOTS})

# The headers `items` name under `base`, as paths from `base`.
function(_t720x_header_list out base)
  cmake_parse_arguments(L "" "" "ITEMS;EXCEPT" ${ARGN})
  set(found "")
  foreach(item ${L_ITEMS})
    # A folder may hold no header yet; a header or pattern that matches
    # nothing is a slip in the call.
    if(IS_DIRECTORY ${base}/${item})
      file(GLOB matched CONFIGURE_DEPENDS RELATIVE ${base} ${base}/${item}/*.h)
    else()
      file(GLOB matched CONFIGURE_DEPENDS RELATIVE ${base} ${base}/${item})
      if(NOT matched)
        message(FATAL_ERROR "t720x_headers: no header at ${base}/${item}")
      endif()
    endif()
    list(APPEND found ${matched})
  endforeach()
  foreach(pattern ${L_EXCEPT})
    file(GLOB left_out RELATIVE ${base} ${base}/${pattern})
    if(left_out)
      list(REMOVE_ITEM found ${left_out})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_t720x_link_headers root base)
  foreach(header ${ARGN})
    get_filename_component(folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    if(NOT EXISTS ${root}/${header})
      file(CREATE_LINK ${base}/${header} ${root}/${header} SYMBOLIC)
    endif()
  endforeach()
endfunction()

function(t720x_headers target)
  cmake_parse_arguments(H "" "BASE" "PUBLIC;PRIVATE;EXCEPT" ${ARGN})
  if(H_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "t720x_headers(${target}): unexpected ${H_UNPARSED_ARGUMENTS}")
  endif()
  set(base ${PROJECT_SOURCE_DIR})
  if(H_BASE)
    set(base ${PROJECT_SOURCE_DIR}/${H_BASE})
  endif()
  get_target_property(type ${target} TYPE)

  set(headers "")
  if(H_PUBLIC)
    _t720x_header_list(headers ${base} ITEMS ${H_PUBLIC} EXCEPT ${H_EXCEPT})
  endif()
  if(headers)
    set(root ${T720X_INCLUDE_ROOTS}/${target})
    _t720x_link_headers(${root} ${base} ${headers})
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${root})
    else()
      target_include_directories(${target} PUBLIC ${root})
    endif()
  endif()

  set(headers "")
  if(H_PRIVATE)
    _t720x_header_list(headers ${base} ITEMS ${H_PRIVATE} EXCEPT ${H_EXCEPT})
  endif()
  if(headers)
    set(root ${T720X_INCLUDE_ROOTS}/${target}.internal)
    _t720x_link_headers(${root} ${base} ${headers})
    target_include_directories(${target} PRIVATE ${root})
    if(NOT type STREQUAL "EXECUTABLE" AND NOT TARGET ${target}_internals)
      # The root alone, not the library: a test links both, and a target
      # that compiles some of the library's sources itself does not get
      # their objects twice.
      add_library(${target}_internals INTERFACE)
      target_include_directories(${target}_internals INTERFACE ${root})
    endif()
  endif()
endfunction()

# Refuses a target that takes headers straight from the source tree: one
# such folder (the top of the tree above all) hands every header below it
# to everything that links the target, and the layering is gone without a
# single failing include. Called once, after every folder is added.
function(t720x_check_include_roots)
  set(folders ${PROJECT_SOURCE_DIR})
  set(targets "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(more DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    get_property(own DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND folders ${more})
    list(APPEND targets ${own})
  endwhile()
  foreach(target ${targets})
    set(entries "")
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(value ${target} ${property})
      if(value)
        list(APPEND entries ${value})
      endif()
    endforeach()
    foreach(entry ${entries})
      # A generator expression names another target's folders, which are
      # checked where that target is.
      if(entry MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${entry}" NORMALIZE in_build)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${entry}" NORMALIZE in_sources)
      if(in_sources AND NOT in_build)
        message(FATAL_ERROR "${target} includes headers straight from ${entry}: "
                            "a target sees the headers t720x_headers gives it and those of what it links "
                            "(cmake/include_roots.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()

# Compiles a file that includes HEADER, with the include folders INCLUDES,
# and checks the outcome against EXPECTED: COMPILES, or REFUSED because the
# header is not found (any other error fails the case, so a refusal is
# always the layering's).
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
file(WRITE ${FOLDER}/probe.cpp "#include \"${HEADER}\"\n")

string(REPLACE "|" ";" folders "${INCLUDES}")
set(include_flags "")
foreach(folder ${folders})
  list(APPEND include_flags -I${folder})
endforeach()
execute_process(
  COMMAND ${COMPILER} ${FLAGS} ${include_flags} -fsyntax-only probe.cpp
  WORKING_DIRECTORY ${FOLDER}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
string(STRIP "${out}${err}" said)

if(EXPECTED STREQUAL "COMPILES")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile here but did not:\n${said}")
  endif()
elseif(EXPECTED STREQUAL "REFUSED")
  if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiled; the layering should refuse it")
  endif()
  # GCC says "No such file or directory", clang "file not found"; either
  # way the first error must name the probe's own include.
  string(REGEX MATCH "probe\\.cpp:1:[0-9]+: (fatal )?error: [^\n]*" first "${said}")
  if(NOT first MATCHES "${HEADER}" OR NOT first MATCHES "No such file|not found")
    message(FATAL_ERROR "${HEADER} failed for another reason than the layering:\n${said}")
  endif()
else()
  message(FATAL_ERROR "EXPECTED is COMPILES or REFUSED, not ${EXPECTED}")
endif()
file(REMOVE_RECURSE ${FOLDER})

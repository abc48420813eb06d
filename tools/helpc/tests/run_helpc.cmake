# Runs the helpc program as a user would: a good source compiles and lists
# back, a bad one is refused with its line named and leaves no file behind,
# an output that is a FIFO is refused and left alone, and an output that is
# a symbolic link is written at its target.
#
# The checks run in a child of this script inside a fresh temporary folder,
# so that the folder goes whatever the checks find.
if(NOT DEFINED WORK)
  execute_process(COMMAND mktemp -d RESULT_VARIABLE made OUTPUT_VARIABLE work
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make a test folder")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DHELPC=${HELPC} -DSOURCE=${SOURCE} -DWORK=${work}
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE checks)
  file(REMOVE_RECURSE ${work})
  if(NOT checks EQUAL 0)
    message(FATAL_ERROR "helpc checks failed")
  endif()
  return()
endif()

function(expect_run expected_status output_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${ARGN}: status ${status}, expected ${expected_status}\n${out}${err}")
  endif()
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_text text pattern)
  string(FIND "${text}" "${pattern}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${pattern}\" in:\n${text}")
  endif()
endfunction()

# What a folder holds, for checking that nothing was added or taken.
function(expect_entries folder)
  file(GLOB found RELATIVE ${folder} ${folder}/*)
  list(SORT found)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT "${found}" STREQUAL "${expected}")
    message(FATAL_ERROR "${folder} holds \"${found}\", expected \"${expected}\"")
  endif()
endfunction()

expect_run(0 out ${HELPC} ${SOURCE} ${WORK}/SAMPLE.HLP)
expect_run(0 out ${HELPC} --list ${WORK}/SAMPLE.HLP)
expect_text("${out}" "       1         147      2  Main Menu")
expect_text("${out}" "       4")
expect_text("${out}" "Load Memory Image")

file(WRITE ${WORK}/bad.txt "*C 1 One\ntext\n*C 1 Two\n")
expect_run(1 out ${HELPC} ${WORK}/bad.txt ${WORK}/BAD.HLP)
expect_text("${out}" "bad.txt:3: error: category number 1 was already given on line 1")
if(EXISTS ${WORK}/BAD.HLP)
  message(FATAL_ERROR "a refused source left a help file behind")
endif()

expect_run(2 out ${HELPC} ${SOURCE})
expect_run(1 out ${HELPC} --list ${SOURCE})
expect_text("${out}" "not a help file")

# A FIFO (as a device node would be) is refused and stays what it was; no
# temporary file is left beside it.
file(MAKE_DIRECTORY ${WORK}/node)
expect_run(0 out mkfifo ${WORK}/node/OUT.HLP)
expect_run(1 out ${HELPC} ${SOURCE} ${WORK}/node/OUT.HLP)
expect_text("${out}" "helpc: cannot write ${WORK}/node/OUT.HLP: not a regular file")
expect_run(0 out test -p ${WORK}/node/OUT.HLP)
expect_entries(${WORK}/node OUT.HLP)

# A link is followed: its target gets the file, the link stays a link.
file(MAKE_DIRECTORY ${WORK}/linked ${WORK}/real)
file(WRITE ${WORK}/real/TARGET.HLP "old contents")
file(CREATE_LINK ../real/TARGET.HLP ${WORK}/linked/OUT.HLP SYMBOLIC)
expect_run(0 out ${HELPC} ${SOURCE} ${WORK}/linked/OUT.HLP)
if(NOT IS_SYMLINK ${WORK}/linked/OUT.HLP)
  message(FATAL_ERROR "the link was replaced by a file")
endif()
file(READ ${WORK}/real/TARGET.HLP written HEX)
file(READ ${WORK}/SAMPLE.HLP compiled HEX)
if(NOT written STREQUAL compiled)
  message(FATAL_ERROR "the link's target does not hold the compiled help file")
endif()
expect_entries(${WORK}/linked OUT.HLP)
expect_entries(${WORK}/real TARGET.HLP)

# A name holding an escape sequence, a bell or a newline is echoed escaped,
# so that it never reaches the terminal as a command.
string(ASCII 27 esc)
string(ASCII 7 bel)
set(hostile "${WORK}/t${esc}c${bel}\nx.txt")
expect_run(1 out ${HELPC} ${hostile} ${WORK}/OUT2.HLP)
expect_text("${out}" "helpc: cannot read ${WORK}/t\\u001Bc\\u0007\\u000Ax.txt: No such file or directory\n")
string(FIND "${out}" "${esc}" raw_escape)
string(FIND "${out}" "${bel}" raw_bell)
if(NOT raw_escape EQUAL -1 OR NOT raw_bell EQUAL -1)
  message(FATAL_ERROR "a control character reached the output raw:\n${out}")
endif()

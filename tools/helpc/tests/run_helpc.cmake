# Runs the helpc program as a user would: a good source compiles and lists
# back, a bad one is refused with its line named and leaves no file behind.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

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

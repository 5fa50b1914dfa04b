# Runs PROGRAM under VALGRIND's memcheck with the SUPPRESSIONS file, its report into LOG, and
# fails unless valgrind found no error, nothing was definitely lost, the program exited with
# status 0 and its transcript holds the verdict " Result matrices are the same :)".
#   cmake -D VALGRIND=... -D PROGRAM=... -D SUPPRESSIONS=... -D LOG=... -P valgrind_memcheck.cmake
if(NOT VALGRIND)
  message(FATAL_ERROR "valgrind was not found when the build was configured (Debian: valgrind); "
          "configure again once it is installed")
endif()

# Enough callers for the suppressions to see past the dynamic loader to the ICD loader.
execute_process(
  COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=1 --leak-check=full
          --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=50
          --suppressions=${SUPPRESSIONS} --log-file=${LOG} ${PROGRAM}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE transcript)

file(STRINGS ${LOG} summary REGEX "ERROR SUMMARY|definitely lost")
foreach(line IN LISTS summary)
  message(STATUS "${line}")
endforeach()
if(NOT status EQUAL 0)
  file(READ ${LOG} report)
  message(FATAL_ERROR "The program under valgrind exited with status ${status}. Its transcript:\n"
          "${transcript}\nvalgrind's report (${LOG}):\n${report}")
endif()
if(NOT transcript MATCHES "(^|\n) Result matrices are the same :\\)\n")
  message(FATAL_ERROR "The verdict line is missing. The transcript:\n${transcript}")
endif()
message(STATUS "Exit status 0, matrices the same, no memory error")

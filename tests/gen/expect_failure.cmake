# Runs COMMAND and passes when it fails with EXPECTED in its message.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status ERROR_VARIABLE message OUTPUT_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "the generator accepted a source it should reject")
endif()
string(FIND "${message}" "${EXPECTED}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the generator's message lacks \"${EXPECTED}\": ${message}")
endif()

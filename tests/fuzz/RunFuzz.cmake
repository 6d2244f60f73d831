# SPDX-License-Identifier: MIT
# Runs a fuzz target for a bounded time on a writable copy of its committed corpus.
# cmake -DFUZZER=<executable> -DSEEDS=<corpus folder> -DWORK=<build folder> [-DARGS=<list>]
#       -P RunFuzz.cmake
foreach(variable FUZZER SEEDS WORK)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "RunFuzz.cmake: ${variable} is not set")
    endif()
endforeach()

file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(COPY ${SEEDS}/ DESTINATION ${WORK}/corpus)

execute_process(
    COMMAND ${FUZZER} ${WORK}/corpus -max_total_time=5 -timeout=2 -rss_limit_mb=1024
            -artifact_prefix=${WORK}/artifacts/ ${ARGS}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input that broke it is in "
                        "${WORK}/artifacts")
endif()

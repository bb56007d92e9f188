# Runs a fuzzer for a while on a fresh copy of its seed corpus, so that the repository's corpus
# is never written to. Variables: FUZZER, CORPUS (the seeds' folder), DICT, WORK, SECONDS.
# Inputs up to 64 KB: room for nesting past the depth bound and for long texts, which libFuzzer's
# default (4 KB, or the largest seed) would never try.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${CORPUS}/*)
file(COPY ${seeds} DESTINATION ${WORK}/corpus)
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=65536 -dict=${DICT}
            -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    get_filename_component(name ${FUZZER} NAME)
    message(FATAL_ERROR "${name} failed (${result}); the input is in ${WORK}/artifacts")
endif()

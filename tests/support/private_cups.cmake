# The private CUPS daemon of the tests (see private_cups.py for how it works). Include this file
# from any test folder; it defines, once per build:
#   fixture `private_cups` (tests private_cups_start / private_cups_stop)
#   PRINTCHANNEL_PRIVATE_CUPS_ENVIRONMENT  list for a test's ENVIRONMENT property: CUPS_SERVER,
#       PRINTCHANNEL_EMPTY_CUPS_SERVER, PRINTCHANNEL_PRIVATE_CUPS_DIR, PRINTCHANNEL_PRIVATE_CUPS_JOBS
#   PRINTCHANNEL_PRIVATE_CUPS_SERVER       the daemon's Unix socket
#   PRINTCHANNEL_EMPTY_CUPS_SERVER         socket of a second daemon that has no queue
#   PRINTCHANNEL_PRIVATE_CUPS_JOBS         folder holding one subfolder of job files per queue
#   PRINTCHANNEL_PRIVATE_CUPS_QUEUES       every queue created at start; one for each user:
#   PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SPOOLER / _SERVICES / _APP / _CLI / _WINE
#   target printchannel_private_cups       C++ helpers (private_cups.h), Linux only
include_guard(GLOBAL)

find_program(PRINTCHANNEL_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)

# Unix socket paths are limited to 107 bytes and the build folder can be deep, so the daemon lives
# in a short folder of its own, named after the build folder so that two builds never meet.
string(MD5 printchannel_build_hash "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${printchannel_build_hash}" 0 12 printchannel_build_hash)
set(PRINTCHANNEL_PRIVATE_CUPS_DIR "/tmp/printchannel-cups-${printchannel_build_hash}"
    CACHE INTERNAL "Folder of the private CUPS daemon")
set(PRINTCHANNEL_PRIVATE_CUPS_SERVER "${PRINTCHANNEL_PRIVATE_CUPS_DIR}/main.sock" CACHE INTERNAL "")
set(PRINTCHANNEL_EMPTY_CUPS_SERVER "${PRINTCHANNEL_PRIVATE_CUPS_DIR}/empty.sock" CACHE INTERNAL "")
set(PRINTCHANNEL_PRIVATE_CUPS_JOBS "${PRINTCHANNEL_PRIVATE_CUPS_DIR}/jobs" CACHE INTERNAL "")
set(PRINTCHANNEL_PRIVATE_CUPS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/private_cups.py" CACHE INTERNAL "")

set(PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SPOOLER "PrintChannel_Spooler" CACHE INTERNAL "")
set(PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SERVICES "PrintChannel_Services" CACHE INTERNAL "")
set(PRINTCHANNEL_PRIVATE_CUPS_QUEUE_APP "PrintChannel_App" CACHE INTERNAL "")
# Names beyond ASCII check the UTF-8 and UTF-16 paths of the CLI on both platforms.
set(PRINTCHANNEL_PRIVATE_CUPS_QUEUE_CLI "Küche" CACHE INTERNAL "")
set(PRINTCHANNEL_PRIVATE_CUPS_QUEUE_WINE "Küche_Wine" CACHE INTERNAL "")
set(PRINTCHANNEL_PRIVATE_CUPS_QUEUES
    ${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SPOOLER} ${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SERVICES}
    ${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_APP} ${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_CLI}
    ${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_WINE}
    CACHE INTERNAL "")

set(PRINTCHANNEL_PRIVATE_CUPS_ENVIRONMENT
    "CUPS_SERVER=${PRINTCHANNEL_PRIVATE_CUPS_SERVER}"
    "PRINTCHANNEL_EMPTY_CUPS_SERVER=${PRINTCHANNEL_EMPTY_CUPS_SERVER}"
    "PRINTCHANNEL_PRIVATE_CUPS_DIR=${PRINTCHANNEL_PRIVATE_CUPS_DIR}"
    "PRINTCHANNEL_PRIVATE_CUPS_JOBS=${PRINTCHANNEL_PRIVATE_CUPS_JOBS}"
    CACHE INTERNAL "")

set(printchannel_queue_args)
foreach(queue IN LISTS PRINTCHANNEL_PRIVATE_CUPS_QUEUES)
    list(APPEND printchannel_queue_args --queue ${queue})
endforeach()
add_test(NAME private_cups_start
         COMMAND ${PRINTCHANNEL_PYTHON3} ${PRINTCHANNEL_PRIVATE_CUPS_SCRIPT} start
                 --dir ${PRINTCHANNEL_PRIVATE_CUPS_DIR} ${printchannel_queue_args})
add_test(NAME private_cups_stop
         COMMAND ${PRINTCHANNEL_PYTHON3} ${PRINTCHANNEL_PRIVATE_CUPS_SCRIPT} stop
                 --dir ${PRINTCHANNEL_PRIVATE_CUPS_DIR})
set_tests_properties(private_cups_start PROPERTIES FIXTURES_SETUP private_cups TIMEOUT 60)
set_tests_properties(private_cups_stop PROPERTIES FIXTURES_CLEANUP private_cups TIMEOUT 60)

if(NOT WIN32)
    find_package(Cups REQUIRED)
    add_library(printchannel_private_cups STATIC
        ${CMAKE_CURRENT_LIST_DIR}/private_cups.h ${CMAKE_CURRENT_LIST_DIR}/private_cups.cpp)
    target_include_directories(printchannel_private_cups PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_compile_definitions(printchannel_private_cups PRIVATE
        PRINTCHANNEL_PYTHON3="${PRINTCHANNEL_PYTHON3}"
        PRINTCHANNEL_PRIVATE_CUPS_SCRIPT="${PRINTCHANNEL_PRIVATE_CUPS_SCRIPT}"
        PRINTCHANNEL_PRIVATE_CUPS_DIR="${PRINTCHANNEL_PRIVATE_CUPS_DIR}"
        PRINTCHANNEL_PRIVATE_CUPS_SERVER="${PRINTCHANNEL_PRIVATE_CUPS_SERVER}"
        PRINTCHANNEL_EMPTY_CUPS_SERVER="${PRINTCHANNEL_EMPTY_CUPS_SERVER}"
        PRINTCHANNEL_PRIVATE_CUPS_JOBS="${PRINTCHANNEL_PRIVATE_CUPS_JOBS}"
        PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SPOOLER="${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SPOOLER}"
        PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SERVICES="${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SERVICES}"
        PRINTCHANNEL_PRIVATE_CUPS_QUEUE_APP="${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_APP}"
        PRINTCHANNEL_PRIVATE_CUPS_QUEUE_CLI="${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_CLI}"
        PRINTCHANNEL_PRIVATE_CUPS_QUEUE_WINE="${PRINTCHANNEL_PRIVATE_CUPS_QUEUE_WINE}")
    target_link_libraries(printchannel_private_cups PRIVATE Cups::Cups)
endif()

# The stand-in serial receipt printer of the tests (standin_serial_printer.h), a pseudo-terminal
# pair whose far end a thread of the test program serves. Include this file from any test folder;
# it defines, once per build, the target printchannel_standin_serial_printer (Linux only).
include_guard(GLOBAL)

if(NOT WIN32)
    find_package(Threads REQUIRED)
    add_library(printchannel_standin_serial_printer STATIC
        ${CMAKE_CURRENT_LIST_DIR}/standin_serial_printer.h
        ${CMAKE_CURRENT_LIST_DIR}/standin_serial_printer.cpp)
    target_include_directories(printchannel_standin_serial_printer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(printchannel_standin_serial_printer PUBLIC Threads::Threads util)
endif()

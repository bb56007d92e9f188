# The stand-in network receipt printer of the tests (standin_network_printer.h), a thread of the
# test program on 127.0.0.1. Include this file from any test folder; it defines, once per build,
# the target printchannel_standin_network_printer (Linux only).
include_guard(GLOBAL)

if(NOT WIN32)
    find_package(Threads REQUIRED)
    add_library(printchannel_standin_network_printer STATIC
        ${CMAKE_CURRENT_LIST_DIR}/standin_network_printer.h
        ${CMAKE_CURRENT_LIST_DIR}/standin_network_printer.cpp)
    target_include_directories(printchannel_standin_network_printer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(printchannel_standin_network_printer PUBLIC Threads::Threads)
endif()

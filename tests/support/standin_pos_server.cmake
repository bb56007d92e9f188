# The stand-in POS web server of the logo tests (standin_pos_server.h), in the test's thread.
# Include this file from any test folder; it defines, once per build, the target
# printchannel_standin_pos_server.
include_guard(GLOBAL)

add_library(printchannel_standin_pos_server STATIC
    ${CMAKE_CURRENT_LIST_DIR}/standin_pos_server.h
    ${CMAKE_CURRENT_LIST_DIR}/standin_pos_server.cpp)
target_include_directories(printchannel_standin_pos_server PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(printchannel_standin_pos_server PUBLIC Qt6::Network)

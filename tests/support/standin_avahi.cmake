# The stand-in avahi-daemon of the tests (standin_avahi.h): a private dbus-daemon started by the
# test program and an object of the program that owns org.freedesktop.Avahi on it. Include this
# file from any test folder; it defines, once per build, the target printchannel_standin_avahi.
include_guard(GLOBAL)

find_package(Qt6 REQUIRED COMPONENTS DBus)
add_library(printchannel_standin_avahi STATIC
    ${CMAKE_CURRENT_LIST_DIR}/standin_avahi.h
    ${CMAKE_CURRENT_LIST_DIR}/standin_avahi.cpp)
target_include_directories(printchannel_standin_avahi PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(printchannel_standin_avahi PUBLIC Qt6::Core Qt6::DBus)

# The stand-in BlueZ of the tests (see private_bluez.py for how it works). Include this file from
# any test folder; it defines, once per build:
#   fixture `private_bluez` (tests private_bluez_start / private_bluez_stop)
#   PRINTCHANNEL_PRIVATE_BLUEZ_ENVIRONMENT  list for a test's ENVIRONMENT property:
#       DBUS_SYSTEM_BUS_ADDRESS (the private bus) and BLUETOOTH_FORCE_DBUS_LE_VERSION (Qt takes its
#       BlueZ D-Bus backend only for BlueZ 5.42 or newer, which it cannot ask a stand-in about)
#   PRINTCHANNEL_PRIVATE_BLUEZ_SCRIPT       the script, for programs that start their own stand-in
#   target printchannel_private_bluez       C++ control of the stand-in (private_bluez.h)
# Tests share the one stand-in: give them RESOURCE_LOCK private_bluez as well.
include_guard(GLOBAL)

# The stand-in needs Debian's python3-dbus and python3-gi, which only the system's python3 has.
find_program(PRINTCHANNEL_SYSTEM_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT PRINTCHANNEL_SYSTEM_PYTHON3)
    find_program(PRINTCHANNEL_SYSTEM_PYTHON3 NAMES python3 REQUIRED)
endif()

# A short folder of its own (Unix socket paths are limited), named after the build folder so that
# two builds never meet.
string(MD5 printchannel_bluez_hash "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${printchannel_bluez_hash}" 0 12 printchannel_bluez_hash)
set(PRINTCHANNEL_PRIVATE_BLUEZ_DIR "/tmp/printchannel-bluez-${printchannel_bluez_hash}"
    CACHE INTERNAL "Folder of the stand-in BlueZ")
set(PRINTCHANNEL_PRIVATE_BLUEZ_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/private_bluez.py" CACHE INTERNAL "")
set(PRINTCHANNEL_PRIVATE_BLUEZ_ENVIRONMENT
    "DBUS_SYSTEM_BUS_ADDRESS=unix:path=${PRINTCHANNEL_PRIVATE_BLUEZ_DIR}/system.sock"
    "BLUETOOTH_FORCE_DBUS_LE_VERSION=5.66"
    CACHE INTERNAL "")

add_test(NAME private_bluez_start
         COMMAND ${PRINTCHANNEL_SYSTEM_PYTHON3} ${PRINTCHANNEL_PRIVATE_BLUEZ_SCRIPT} start
                 --dir ${PRINTCHANNEL_PRIVATE_BLUEZ_DIR})
add_test(NAME private_bluez_stop
         COMMAND ${PRINTCHANNEL_SYSTEM_PYTHON3} ${PRINTCHANNEL_PRIVATE_BLUEZ_SCRIPT} stop
                 --dir ${PRINTCHANNEL_PRIVATE_BLUEZ_DIR})
set_tests_properties(private_bluez_start PROPERTIES FIXTURES_SETUP private_bluez TIMEOUT 60)
set_tests_properties(private_bluez_stop PROPERTIES FIXTURES_CLEANUP private_bluez TIMEOUT 60)

find_package(Qt6 REQUIRED COMPONENTS DBus)
add_library(printchannel_private_bluez STATIC
    ${CMAKE_CURRENT_LIST_DIR}/private_bluez.h ${CMAKE_CURRENT_LIST_DIR}/private_bluez.cpp)
target_include_directories(printchannel_private_bluez PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(printchannel_private_bluez PUBLIC
    PRINTCHANNEL_SYSTEM_PYTHON3="${PRINTCHANNEL_SYSTEM_PYTHON3}"
    PRINTCHANNEL_PRIVATE_BLUEZ_SCRIPT="${PRINTCHANNEL_PRIVATE_BLUEZ_SCRIPT}")
target_link_libraries(printchannel_private_bluez PUBLIC Qt6::Core Qt6::DBus)

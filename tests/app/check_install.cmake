# cmake --install of the build into a fresh prefix: the programs, the desktop entry and its icon,
# the udev rule for USB receipt printers, and an entry that the desktop's own checker accepts and
# whose program is the installed one.
# Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/printchannel.desktop")
foreach(path bin/printchannel bin/printchannel-cli bin/printchannel-preview
             share/applications/printchannel.desktop
             share/icons/hicolor/scalable/apps/printchannel.svg
             lib/udev/rules.d/70-printchannel-printers.rules)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

execute_process(COMMAND desktop-file-validate "${entry}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${result}\n${output}")
endif()

file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=printchannel" OR NOT icon STREQUAL "Icon=printchannel")
    message(FATAL_ERROR "the entry starts '${exec}' with '${icon}'")
endif()

execute_process(COMMAND "${PREFIX}/bin/printchannel-cli" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^printchannel-cli [0-9]+\\.[0-9]+\\.[0-9]+\n$")
    message(FATAL_ERROR "the installed CLI answers '${version}' (${result})")
endif()
file(REMOVE_RECURSE "${PREFIX}")

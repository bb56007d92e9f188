# The Debian package printchannel_<version>_amd64.deb, made by CPack from what `cmake --install`
# puts under /usr: the three programs, their manual pages (help2man, from each program's --help),
# the desktop entry and icon, an autostart entry that is installed but off, a udev rule that lets
# the user at the seat open USB receipt printers, and the copyright and changelog files that
# Debian asks for. Dependencies are those that dpkg-shlibdeps finds in the
# programs, plus what they load at run time and no linker sees (libcups, QML modules, the SVG plug-in, the
# preview's font). scripts/package builds it and runs lintian on it.
include(GNUInstallDirs)

set(PRINTCHANNEL_MAINTAINER "PrintChannel developers <printchannel@example.com>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")

set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/printchannel)
set(package_build_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${package_build_dir})

# Manual pages from --help; the version is given, so that each page is named after its program
# (printchannel --version says "PrintChannel"). HOME is a literal "~" so that the print log's path
# that printchannel --help names reads as the user's, not as the builder's home.
find_program(PRINTCHANNEL_HELP2MAN help2man)
find_program(PRINTCHANNEL_GZIP gzip)
if(PRINTCHANNEL_HELP2MAN AND PRINTCHANNEL_GZIP)
    set(manual_pages)
    foreach(entry
            "printchannel|show the POS web application and print the receipts it posts"
            "printchannel-cli|compose ESC/POS receipts from POS print messages and print them"
            "printchannel-preview|show a receipt as an 80 mm receipt printer prints it")
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 program)
        list(GET entry 1 summary)
        set(page ${package_build_dir}/${program}.1)
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME HOME=~ LC_ALL=C.UTF-8
                    ${PRINTCHANNEL_HELP2MAN} --no-info --section=1 --name=${summary}
                    --version-string=${PROJECT_VERSION}
                    --include=${CMAKE_CURRENT_LIST_DIR}/settings.h2m
                    --output=${page} $<TARGET_FILE:${program}>
            COMMAND ${PRINTCHANNEL_GZIP} -9nf ${page}
            DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/settings.h2m
            COMMENT "Manual page of ${program}"
            VERBATIM)
        list(APPEND manual_pages ${page}.gz)
    endforeach()
    add_custom_target(printchannel_manual_pages ALL DEPENDS ${manual_pages})
    install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man or gzip not found: no manual pages (scripts/setup installs them)")
endif()

# Debian's changelog of a package made here, dated when the build was configured (or at
# SOURCE_DATE_EPOCH, for a reproducible package).
string(TIMESTAMP PRINTCHANNEL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${package_build_dir}/changelog @ONLY)
if(PRINTCHANNEL_GZIP)
    add_custom_command(
        OUTPUT ${package_build_dir}/changelog.gz
        COMMAND ${PRINTCHANNEL_GZIP} -9nkf ${package_build_dir}/changelog
        DEPENDS ${package_build_dir}/changelog
        VERBATIM)
    add_custom_target(printchannel_changelog ALL DEPENDS ${package_build_dir}/changelog.gz)
    install(FILES ${package_build_dir}/changelog.gz DESTINATION ${package_doc_dir})
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${package_doc_dir})

# The user at the seat may open USB receipt printers (uaccess), for printing straight to them.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/70-printchannel-printers.rules
        DESTINATION lib/udev/rules.d)

# Installed but off: a user (or, through /etc/xdg/autostart, every user) turns it on by copying
# it into an autostart folder.
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/printchannel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/printchannel/autostart)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME printchannel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PRINTCHANNEL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prints a POS web application's receipts on ESC/POS printers")
set(CPACK_PACKAGE_DESCRIPTION
    "PrintChannel is a desktop shell for restaurants that run a hosted point-of-sale
web application. Its window shows the POS application; each receipt that a page
posts is composed as ESC/POS bytes for 80 mm paper and sent as one raw job to a
CUPS printer or as one write to a Bluetooth LE receipt printer.
.
The package holds the application (printchannel), a command-line tool that
composes and prints receipts without a display (printchannel-cli) and a
receipt preview (printchannel-preview).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcups2: the spooler loads it when it first prints (no linker sees it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcups2, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtquick-layouts, qml6-module-qtqml-workerscript, qml6-module-qtwebengine, qml6-module-qtwebchannel, libqt6svg6, fonts-dejavu-core")
# The on-screen keyboard of touchscreen terminals; the window opens without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "cups, qml6-module-qtquick-virtualkeyboard, qt6-virtualkeyboard-plugin, qml6-module-qt-labs-folderlistmodel")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bluez")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# Cross build of the Qt-free parts (receipt core, winspool backend, CLI) for 64-bit Windows with
# Debian's mingw-w64 compiler, posix thread model (std::thread and std::mutex need it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PRINTCHANNEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PRINTCHANNEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PRINTCHANNEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PRINTCHANNEL_MINGW_TRIPLE}-windres)

# One self-contained .exe: no libstdc++/libgcc/winpthread DLLs to ship next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# nlohmann/json is header-only and the same for every target, but the host's copy lives in
# /usr/include, which must not reach the cross compiler as a whole. Stage just its headers and its
# relocatable CMake package in the build tree and search there besides the mingw sysroot.
set(PRINTCHANNEL_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
get_property(printchannel_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT printchannel_in_try_compile AND NOT EXISTS "${PRINTCHANNEL_HOST_HEADERS}/include/nlohmann/json.hpp")
    file(COPY /usr/include/nlohmann DESTINATION "${PRINTCHANNEL_HOST_HEADERS}/include")
    file(COPY /usr/share/cmake/nlohmann_json DESTINATION "${PRINTCHANNEL_HOST_HEADERS}/share/cmake")
endif()
# stb_image (the logo decoder) likewise: one header-only library, staged on its own.
if(NOT printchannel_in_try_compile AND NOT EXISTS "${PRINTCHANNEL_HOST_HEADERS}/include/stb/stb_image.h")
    file(COPY /usr/include/stb/stb_image.h DESTINATION "${PRINTCHANNEL_HOST_HEADERS}/include/stb")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${PRINTCHANNEL_MINGW_TRIPLE} "${PRINTCHANNEL_HOST_HEADERS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(nlohmann_json_DIR "${PRINTCHANNEL_HOST_HEADERS}/share/cmake/nlohmann_json" CACHE PATH "")

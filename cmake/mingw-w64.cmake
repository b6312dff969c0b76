# Cross-building for 64-bit Windows with mingw-w64 on Debian (g++-mingw-w64-x86-64).
# The -posix compilers: the -win32 ones have no std::thread / std::mutex. Programs are
# linked statically, so they run under Wine (or on Windows) without runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVINTA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVINTA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVINTA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVINTA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVINTA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# `ctest` in a cross build directory runs the .exe programs under Wine.
find_program(ORVINTA_WINE_PROGRAM wine)
if(ORVINTA_WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVINTA_WINE_PROGRAM})
endif()

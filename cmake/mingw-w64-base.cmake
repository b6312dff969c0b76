# Compilers and search roots for 64-bit Windows with mingw-w64 on Debian
# (g++-mingw-w64-x86-64). The -posix compilers: the -win32 ones have no std::thread /
# std::mutex. Used on its own to build Qt for Windows (scripts/windows-qt.sh), where
# nothing may run under Wine while configuring; cmake/mingw-w64.cmake adds Wine.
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

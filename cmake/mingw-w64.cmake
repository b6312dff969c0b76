# Cross-building for 64-bit Windows with mingw-w64 on Debian. Programs are linked
# statically, so they run under Wine (or on Windows) without runtime DLLs.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-base.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# `ctest` in a cross build directory runs the .exe programs under Wine.
find_program(ORVINTA_WINE_PROGRAM wine)
if(ORVINTA_WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVINTA_WINE_PROGRAM})
endif()

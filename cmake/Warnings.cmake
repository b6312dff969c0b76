# One place for the warning flags every target of ours uses.
add_library(orvinta_warnings INTERFACE)
if(MSVC)
    target_compile_options(orvinta_warnings INTERFACE /W4 /utf-8)
    if(ORVINTA_WERROR)
        target_compile_options(orvinta_warnings INTERFACE /WX)
    endif()
else()
    target_compile_options(orvinta_warnings INTERFACE -Wall -Wextra -Wpedantic)
    if(ORVINTA_WERROR)
        target_compile_options(orvinta_warnings INTERFACE -Werror)
        # GCC 12 at -O3 (the Windows build's mingw-w64) warns falsely of overlapping
        # copies inside std::string's operator+ (GCC bug 105651, mended in GCC 13): the
        # warning stays shown, it no longer stops the build.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
           AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(orvinta_warnings INTERFACE -Wno-error=restrict)
        endif()
    endif()
endif()

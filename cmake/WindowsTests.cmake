# The Windows side of the platform layer, checked on Linux: windows/ is cross-built
# with mingw-w64 as an external project of this build (so `cmake --build` builds it
# too), and its test programs run under Wine from CTest, labelled `windows`.
#
# One private Wine prefix per build folder (<build>/wine, about 700 MB, made by the
# first run and kept). A fixture test creates it when needed and starts one
# wineserver for the whole run; another ends it. No display is used.
#
# Included by the top-level CMakeLists.txt when ORVINTA_WINDOWS_TESTS is ON on a
# system other than Windows. Without mingw-w64 or Wine the tests are left out with a
# message, and the rest of the build goes on.
include(ExternalProject)

set(ORVINTA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources for the Windows build (Debian package googletest)")
set(ORVINTA_WINDOWS_BUILD_JOBS 2 CACHE STRING "Parallel jobs of the Windows cross build")

find_program(ORVINTA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(ORVINTA_WINE wine)
find_program(ORVINTA_WINESERVER wineserver PATHS /usr/lib/wine /usr/lib/wine64)
find_program(ORVINTA_WINEBOOT wineboot)
set(_orvinta_missing "")
foreach(_tool ORVINTA_MINGW_CXX ORVINTA_WINE ORVINTA_WINESERVER ORVINTA_WINEBOOT)
    if(NOT ${_tool})
        list(APPEND _orvinta_missing ${_tool})
    endif()
endforeach()
if(NOT EXISTS ${ORVINTA_GOOGLETEST_SOURCE}/CMakeLists.txt)
    list(APPEND _orvinta_missing ORVINTA_GOOGLETEST_SOURCE)
endif()
if(_orvinta_missing)
    message(WARNING "Windows tests left out: not found: ${_orvinta_missing}. "
                    "Install g++-mingw-w64-x86-64, wine, wine64 and googletest "
                    "(scripts/debian-packages.txt), or configure with -DORVINTA_WINDOWS_TESTS=OFF.")
    return()
endif()

if(CMAKE_BUILD_TYPE)
    set(_orvinta_windows_build_type ${CMAKE_BUILD_TYPE})
else()
    set(_orvinta_windows_build_type Debug)
endif()
set(ORVINTA_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(orvinta_windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/windows
    BINARY_DIR ${ORVINTA_WINDOWS_BINARY_DIR}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
        -DCMAKE_BUILD_TYPE=${_orvinta_windows_build_type}
        -DORVINTA_WERROR=${ORVINTA_WERROR}
        -DORVINTA_GOOGLETEST_SOURCE=${ORVINTA_GOOGLETEST_SOURCE}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${ORVINTA_WINDOWS_BUILD_JOBS}
    INSTALL_COMMAND ""
    # The sources live in this tree: let the inner build decide what is out of date.
    BUILD_ALWAYS ON)

include(${PROJECT_SOURCE_DIR}/windows/tests.cmake)
set(_orvinta_wine_dir ${CMAKE_BINARY_DIR}/wine)
file(MAKE_DIRECTORY ${_orvinta_wine_dir})
set(_orvinta_wine_env
    ORVINTA_WINE_DIR=${_orvinta_wine_dir}
    ORVINTA_WINE=${ORVINTA_WINE}
    ORVINTA_WINESERVER=${ORVINTA_WINESERVER}
    ORVINTA_WINEBOOT=${ORVINTA_WINEBOOT})

add_test(NAME windows_wine_start
         COMMAND sh ${PROJECT_SOURCE_DIR}/windows/wine-prefix.sh start)
set_tests_properties(windows_wine_start PROPERTIES
    FIXTURES_SETUP orvinta_wine LABELS windows TIMEOUT 300
    ENVIRONMENT "${_orvinta_wine_env}")
add_test(NAME windows_wine_stop
         COMMAND sh ${PROJECT_SOURCE_DIR}/windows/wine-prefix.sh stop)
set_tests_properties(windows_wine_stop PROPERTIES
    FIXTURES_CLEANUP orvinta_wine LABELS windows TIMEOUT 60
    ENVIRONMENT "${_orvinta_wine_env}")

foreach(_name IN LISTS ORVINTA_WINDOWS_TEST_PROGRAMS)
    # A test that talks to the stand-in iiko server runs while it serves its table.
    set(_standin "")
    if(DEFINED ORVINTA_WINDOWS_TEST_STANDIN_TABLE_${_name})
        set(_standin sh ${PROJECT_SOURCE_DIR}/tools/standin_iiko/with-standin.sh
                     $<TARGET_FILE:orvinta_standin_iiko>
                     ${PROJECT_SOURCE_DIR}/${ORVINTA_WINDOWS_TEST_STANDIN_TABLE_${_name}} --)
    endif()
    add_test(NAME ${_name}
             COMMAND ${_standin} sh ${PROJECT_SOURCE_DIR}/windows/wine-run.sh
                     ${ORVINTA_WINDOWS_BINARY_DIR}/${_name}.exe)
    set_tests_properties(${_name} PROPERTIES
        FIXTURES_REQUIRED orvinta_wine LABELS windows TIMEOUT 60
        ENVIRONMENT "${_orvinta_wine_env}")
endforeach()

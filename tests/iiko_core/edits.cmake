# Tests of the profile edits. The login tests start and end processes named
# BackOffice.exe, so they hold the lock that keeps such tests from running together.
orvinta_add_test(test_text_edits SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_text_edits.cpp
                 LIBS iiko_core LABELS core TIMEOUT 30)
orvinta_add_test(test_login SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_login.cpp
                 LIBS iiko_core LABELS core TIMEOUT 60)
set_tests_properties(test_login PROPERTIES RESOURCE_LOCK backoffice_client)
orvinta_add_test(test_editing SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_editing.cpp
                 LIBS iiko_core LABELS core TIMEOUT 30)
orvinta_add_test(test_profile_concurrency
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_profile_concurrency.cpp
                 LIBS iiko_core LABELS core TIMEOUT 120)
set_tests_properties(test_profile_concurrency PROPERTIES RESOURCE_LOCK backoffice_client)
# Kills and exits of a forked child that edits profiles (POSIX).
if(UNIX)
    orvinta_add_test(test_profile_crash SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_profile_crash.cpp
                     LIBS iiko_core LABELS core TIMEOUT 120)
endif()

# The libFuzzer target over the text edits and the reader (clang only).
include(${PROJECT_SOURCE_DIR}/tests/fuzz/register.cmake)

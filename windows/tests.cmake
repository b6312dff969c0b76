# The Windows test programs, shared by the cross build (windows/CMakeLists.txt), which
# builds them, and cmake/WindowsTests.cmake, which registers them with CTest.
# Each is tests/platform/windows/<name>.cpp, except where a source is named.
set(ORVINTA_WINDOWS_TEST_PROGRAMS
    test_win_command_line
    test_win_env
    test_win_fs
    test_win_process
    test_win_credentials
    test_win_join_command_line)
set(ORVINTA_WINDOWS_TEST_SOURCE_test_win_join_command_line tests/platform/test_command_line.cpp)

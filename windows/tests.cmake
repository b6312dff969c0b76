# The Windows test programs, shared by the cross build (windows/CMakeLists.txt), which
# builds them, and cmake/WindowsTests.cmake, which registers them with CTest.
# Each is tests/platform/windows/<name>.cpp, except where a source is named; the
# sources in ORVINTA_WINDOWS_TEST_EXTRA_<name> (from the repository root) are built in too.
set(ORVINTA_WINDOWS_TEST_PROGRAMS
    test_win_command_line
    test_win_env
    test_win_fs
    test_win_process
    test_win_credentials
    test_win_join_command_line
    test_win_domain_folder
    test_win_single_instance
    test_win_installed_clients
    test_win_http_get
    test_win_link_handler)
set(ORVINTA_WINDOWS_TEST_SOURCE_test_win_join_command_line tests/platform/test_command_line.cpp)
# The domain folder step of a removal, on a real Windows file system: the parts of the
# profile store it needs use no XML reader, which has no Windows build here.
set(ORVINTA_WINDOWS_TEST_EXTRA_test_win_domain_folder
    iiko_core/paths.cpp iiko_core/log.cpp iiko_core/profile_store.cpp
    iiko_core/domain_folder.cpp)
# The GET with limits: the same cases as on Linux, against the stand-in iiko server run
# on the Linux side around the test (tools/standin_iiko/with-standin.sh).
set(ORVINTA_WINDOWS_TEST_SOURCE_test_win_http_get tests/platform/test_http_get.cpp)
set(ORVINTA_WINDOWS_TEST_STANDIN_TABLE_test_win_http_get tests/platform/http_get.table)

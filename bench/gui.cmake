# The main window's benchmark: rebuilding the server list over 10,000 servers.
if(ORVINTA_BUILD_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    add_executable(bench_refresh_list ${CMAKE_CURRENT_LIST_DIR}/bench_refresh_list.cpp)
    target_link_libraries(bench_refresh_list PRIVATE orvinta_app benchmark::benchmark
                          orvinta_warnings)
endif()

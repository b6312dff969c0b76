# The read side of the profile store: paths, text conventions, the server list.
foreach(t test_paths test_text test_load_servers)
    orvinta_add_test(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS iiko_core platform
                     LABELS core)
endforeach()

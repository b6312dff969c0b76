# The edits of the client's profiles: login preparation, the launch, and the server
# list edits, with the text edits they share and the lock they run under.
target_sources(iiko_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/text_edits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/login.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/domain_folder.cpp
)

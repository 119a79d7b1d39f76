# The application: its context, access tables and start-up (tessaly_app, which wires the
# controller library, the GTK backend and the embedded page together), and the executable
# `tessaly`.
add_library(tessaly_app STATIC
            ${PROJECT_SOURCE_DIR}/app/access_tables.cpp
            ${PROJECT_SOURCE_DIR}/app/context.cpp
            ${PROJECT_SOURCE_DIR}/app/startup.cpp)
target_include_directories(tessaly_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessaly_app PUBLIC tessaly_core tessaly_gtk tessaly_assets)

add_executable(tessaly ${PROJECT_SOURCE_DIR}/app/main.cpp)
target_link_libraries(tessaly PRIVATE tessaly_app)

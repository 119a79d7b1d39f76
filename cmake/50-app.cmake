# The application: its context, access tables and start-up (tessaly_app, which wires the
# controller library, the GTK backend and the embedded page together), the executable
# `tessaly` and the Windows resource script.
configure_file(${PROJECT_SOURCE_DIR}/app/product.hpp.in
               ${TESSALY_GENERATED_DIR}/include/app/product.hpp @ONLY)

add_library(tessaly_app STATIC
            ${PROJECT_SOURCE_DIR}/app/access_tables.cpp
            ${PROJECT_SOURCE_DIR}/app/context.cpp
            ${PROJECT_SOURCE_DIR}/app/startup.cpp)
target_include_directories(tessaly_app PUBLIC ${PROJECT_SOURCE_DIR}
                           PRIVATE ${TESSALY_GENERATED_DIR}/include)
target_link_libraries(tessaly_app PUBLIC tessaly_core tessaly_gtk tessaly_assets)

add_executable(tessaly ${PROJECT_SOURCE_DIR}/app/main.cpp)
target_link_libraries(tessaly PRIVATE tessaly_app)

# The Windows resource script, with the project's name and version. No Windows executable
# is linked here; the tests compile it with windres.
set(TESSALY_RESOURCE_SCRIPT ${TESSALY_GENERATED_DIR}/tessaly.rc)
configure_file(${PROJECT_SOURCE_DIR}/app/tessaly.rc.in ${TESSALY_RESOURCE_SCRIPT} @ONLY)

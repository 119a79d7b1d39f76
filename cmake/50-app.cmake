# The application: its context, access tables and start-up (tessaly_app, which wires the
# controller library, the GTK backend and the embedded page together), the executable
# `tessaly`, the Windows resource script and the install step of a Linux desktop program.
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

# Install: the program, its desktop entry and its icons in the shared icon theme, all named
# by the identifier. GTK names the window's class after the program ("Tessaly" for
# `tessaly`), which lets the desktop match the window to the entry.
set(TESSALY_WINDOW_CLASS Tessaly)
set(TESSALY_DESKTOP_ENTRY ${TESSALY_GENERATED_DIR}/${TESSALY_IDENTIFIER}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/app/tessaly.desktop.in ${TESSALY_DESKTOP_ENTRY} @ONLY)

if(TESSALY_INSTALL)
  install(TARGETS tessaly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TESSALY_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # Each drawn icon with the size folder of the theme it goes to (the @2x picture is 256 px).
  foreach(icon "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
    list(GET icon 0 file)
    list(GET icon 1 size)
    install(FILES ${PROJECT_SOURCE_DIR}/app/icons/${file}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
            RENAME ${TESSALY_IDENTIFIER}.png)
  endforeach()
endif()

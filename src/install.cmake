# Installation layout: executable, desktop integration, Windows resources and deployment.
include(GNUInstallDirs)

set(QUILLORY_APP_ID com.corvane.QuilloryDesktop)

install(TARGETS quillory-desktop
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
)

if(UNIX AND NOT APPLE)
    install(FILES desktop/${QUILLORY_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    )
    # The release it names is project()'s version; a new release adds its own line and date.
    configure_file(desktop/${QUILLORY_APP_ID}.metainfo.xml.in
                   ${CMAKE_CURRENT_BINARY_DIR}/desktop/${QUILLORY_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/desktop/${QUILLORY_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    )
    foreach(size IN ITEMS 16 32 48 64 128 256)
        install(FILES icons/quillory-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUILLORY_APP_ID}.png
        )
    endforeach()
endif()

if(WIN32)
    # The icon Explorer shows for the executable and its shortcuts, and the version and maker
    # its properties show (from version.h).
    target_sources(quillory-desktop PRIVATE quillory.rc)
    if(MSVC)
        # Merged by the linker into the manifest it makes: sharp text on every monitor, long
        # paths, UTF-8 as the process's code page, and the Windows versions it was tested on.
        target_sources(quillory-desktop PRIVATE quillory.manifest)
    endif()

    # Copies the Qt libraries, plugins and the web engine's process and resources next to the
    # installed executable (windeployqt). Qt for Linux has nothing to deploy with and from 6.5
    # on would copy its libraries into the prefix, so this stays Windows-only.
    if(Qt6Core_VERSION VERSION_LESS 6.5)
        qt_generate_deploy_app_script(TARGET quillory-desktop
            FILENAME_VARIABLE deploy_script
            NO_UNSUPPORTED_PLATFORM_ERROR
        )
    else()
        qt_generate_deploy_app_script(TARGET quillory-desktop
            OUTPUT_SCRIPT deploy_script
            NO_UNSUPPORTED_PLATFORM_ERROR
        )
    endif()
    install(SCRIPT ${deploy_script})
endif()

# The top directory decides on the tests and enables testing only after this file has been read,
# so the check is registered there, once it has.
function(quillory_add_install_test)
    if(QUILLORY_BUILD_TESTS)
        add_test(NAME install_layout
                 COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-install ${CMAKE_BINARY_DIR})
        # May first have to install the validators.
        set_tests_properties(install_layout PROPERTIES TIMEOUT 600)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quillory_add_install_test)

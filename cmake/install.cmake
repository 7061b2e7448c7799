# Installation layout: executable, desktop integration, Windows resources and deployment.
include(GNUInstallDirs)

set(QUILLORY_APP_ID com.corvane.QuilloryDesktop)

include(${CMAKE_CURRENT_LIST_DIR}/windows-layout.cmake)
if(WIN32)
    set(QUILLORY_PROGRAM_DESTINATION ${QUILLORY_WINDOWS_PROGRAM_DIR})
else()
    set(QUILLORY_PROGRAM_DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS quillory-desktop
    RUNTIME DESTINATION ${QUILLORY_PROGRAM_DESTINATION}
)

if(UNIX AND NOT APPLE)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${QUILLORY_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    )
    # The release it names is project()'s version; a new release adds its own line and date.
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/${QUILLORY_APP_ID}.metainfo.xml.in
                   ${CMAKE_CURRENT_BINARY_DIR}/desktop/${QUILLORY_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/desktop/${QUILLORY_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    )
    foreach(size IN ITEMS 16 32 48 64 128 256)
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/quillory-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUILLORY_APP_ID}.png
        )
    endforeach()
endif()

if(WIN32)
    # The icon Explorer shows for the executable and its shortcuts, and the version and maker
    # its properties show (from version.h).
    target_sources(quillory-desktop PRIVATE app/quillory.rc)
    target_include_directories(quillory-desktop PRIVATE ${PROJECT_SOURCE_DIR}/packaging/icons)
    if(MSVC)
        # Merged by the linker into the manifest it makes: sharp text on every monitor, long
        # paths, UTF-8 as the process's code page, and the Windows versions it was tested on.
        target_sources(quillory-desktop PRIVATE app/quillory.manifest)
    endif()

    # Qt's libraries, plugins, translations and the web engine's helper process and resources,
    # laid out flat beside the program (windows-layout.cmake). Qt for Linux has nothing to deploy
    # with and from 6.5 on would copy its libraries into the prefix, so this stays Windows-only.
    if(Qt6Core_VERSION VERSION_LESS 6.5)
        message(FATAL_ERROR "Installing on Windows needs Qt 6.5 or later (Qt ${Qt6Core_VERSION} found)")
    endif()
    quillory_windows_deploy_script(deploy_script quillory-desktop
                                   $<TARGET_FILE_NAME:quillory-desktop>)
    install(SCRIPT ${deploy_script})

    # The Visual C++ runtime beside the program and the helper process (an app-local copy, which
    # a standard user needs no installer for). The universal CRT is part of Windows 10 and 11.
    if(MSVC)
        set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${QUILLORY_WINDOWS_PROGRAM_DIR})
        include(InstallRequiredSystemLibraries)
    endif()
endif()

# The top directory decides on the tests and enables testing only after this file has been read,
# so the check is registered there, once it has.
function(quillory_add_install_test)
    if(QUILLORY_BUILD_TESTS)
        add_test(NAME install_layout
                 COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-install ${CMAKE_BINARY_DIR})
        # May first have to install the validators.
        set_tests_properties(install_layout PROPERTIES TIMEOUT 600)
        # The Windows layout, checked here without Windows.
        add_test(NAME windows_layout
                 COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                         -DQT_DEPLOY_SUPPORT=${Qt6Core_DIR}/Qt6CoreDeploySupport.cmake
                         -P ${PROJECT_SOURCE_DIR}/tests/windows-layout.cmake)
        # The Windows installer, built with wixl over that layout.
        add_test(NAME windows_msi
                 COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-msi
                         ${Qt6Core_DIR}/Qt6CoreDeploySupport.cmake)
        # The Group Policy template is well-formed (tst_store checks its key and value).
        add_test(NAME windows_policy_template
                 COMMAND xmllint --noout ${PROJECT_SOURCE_DIR}/packaging/windows/quillory.admx
                         ${PROJECT_SOURCE_DIR}/packaging/windows/en-US/quillory.adml)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quillory_add_install_test)

# The installed program's folder on Windows: flat, as Qt WebEngine's deployment expects it.
#
#   quillory-desktop.exe, qt.conf, Qt's DLLs, QtWebEngineProcess.exe, the Visual C++ runtime
#   plugins\                    Qt's plugins (platforms\qwindows.dll, ...)
#   resources\                  the engine's .pak files, icudtl.dat, v8_context_snapshot.bin
#   translations\               Qt's catalogs (qt_xx.qm) and qtwebengine_locales\ (xx.pak)
#   qtwebengine_dictionaries\   the spelling dictionaries (.bdic)
#
# The program and the engine's helper process share one folder, so both load the same DLLs and
# read the same qt.conf, which makes that folder Qt's prefix. Read by install.cmake and, in
# script mode, by the layout test, so nothing here may need a project.

set(QUILLORY_WINDOWS_PROGRAM_DIR .)
set(QUILLORY_WINDOWS_PLUGINS_DIR plugins)
set(QUILLORY_WINDOWS_TRANSLATIONS_DIR translations)
set(QUILLORY_WINDOWS_DICTIONARIES_DIR qtwebengine_dictionaries)

# The body of the deploy script that runs at install time: windeployqt puts every binary into the
# program's folder (Qt's default would put the program into bin\ and the helper process beside
# it, where the engine does not look), then qt.conf names that folder as Qt's prefix and as the
# place of the helper process. The Visual C++ runtime comes from InstallRequiredSystemLibraries,
# not from windeployqt, whose installer for it a standard user could not run.
function(quillory_windows_deploy_code out_var executable)
    set(dir ${QUILLORY_WINDOWS_PROGRAM_DIR})
    set(${out_var} "
set(QT_DEPLOY_TRANSLATIONS_DIR \"${QUILLORY_WINDOWS_TRANSLATIONS_DIR}\")
qt_deploy_runtime_dependencies(
    EXECUTABLE \"${dir}/${executable}\"
    BIN_DIR \"${dir}\"
    LIB_DIR \"${dir}\"
    PLUGINS_DIR \"${QUILLORY_WINDOWS_PLUGINS_DIR}\"
    NO_COMPILER_RUNTIME
)
qt_deploy_qt_conf(\"\${QT_DEPLOY_PREFIX}/${dir}/qt.conf\"
    PREFIX .
    LIBEXEC_DIR .
    PLUGINS_DIR \"${QUILLORY_WINDOWS_PLUGINS_DIR}\"
    TRANSLATIONS_DIR \"${QUILLORY_WINDOWS_TRANSLATIONS_DIR}\"
)
" PARENT_SCOPE)
endfunction()

# Generates the deploy script of target, whose file executable names, and puts its path into
# out_var. The versioned command is a function, so the code above reaches the script as it stands.
# Qt's versionless qt_generate_deploy_script (Qt 6.5 to 6.11) is a macro: it would expand
# ${QT_DEPLOY_PREFIX} now, at configure time, to nothing, and qt.conf would land at the root of
# the drive (Qt's policy QTP0008).
function(quillory_windows_deploy_script out_var target executable)
    quillory_windows_deploy_code(deploy_code ${executable})
    qt6_generate_deploy_script(TARGET ${target} OUTPUT_SCRIPT script CONTENT "${deploy_code}")
    set(${out_var} "${script}" PARENT_SCOPE)
endfunction()

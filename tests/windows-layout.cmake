# Checks the Windows install layout on a machine without Windows: runs the Windows install steps
# of cmake/install.cmake (the program, the dictionaries, the C++ runtime, and the deploy script with
# Qt's own qt.conf writer) into a scratch folder, with a stand-in for windeployqt that places
# files as windeployqt 6.8 does, and then looks for every file the program and the web engine
# need where they look for it (Qt's WebEngine deployment rules, resolved through qt.conf).
# As a check of the check, the layout the program had before (program in bin\) must fail it.
#
# Usage: cmake -DSOURCE_DIR=<repo> -DQT_DEPLOY_SUPPORT=<Qt6CoreDeploySupport.cmake>
#              [-DPAYLOAD_DIR=<empty folder to keep the stand-in install in>] -P windows-layout.cmake
cmake_minimum_required(VERSION 3.19)

include(${SOURCE_DIR}/cmake/windows-layout.cmake)
# Qt's qt_deploy_qt_conf; the stand-in below replaces its qt_deploy_runtime_dependencies.
set(__QT_DEFAULT_MAJOR_VERSION 6)
include(${QT_DEPLOY_SUPPORT})

set(program quillory-desktop.exe)
set(helper QtWebEngineProcess.exe)
# What windeployqt 6.8 copies for this program (abridged to what a check below looks for, plus
# a few of each kind), and what the rest of the install adds.
set(qt_libraries Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll Qt6PrintSupport.dll
    Qt6WebEngineCore.dll Qt6WebEngineWidgets.dll Qt6WebChannel.dll Qt6Positioning.dll Qt6Qml.dll
    Qt6QmlModels.dll Qt6Quick.dll Qt6QuickWidgets.dll Qt6OpenGL.dll Qt6Svg.dll
    d3dcompiler_47.dll opengl32sw.dll)
set(qt_plugins platforms/qwindows.dll styles/qmodernwindowsstyle.dll imageformats/qico.dll
    imageformats/qjpeg.dll imageformats/qsvg.dll iconengines/qsvgicon.dll
    tls/qschannelbackend.dll networkinformation/qnetworklistmanager.dll)
set(engine_resources icudtl.dat qtwebengine_devtools_resources.pak qtwebengine_resources.pak
    qtwebengine_resources_100p.pak qtwebengine_resources_200p.pak v8_context_snapshot.bin)
set(engine_locales en-US.pak de.pak)
set(qt_catalogs qt_de.qm)
set(cxx_runtime concrt140.dll msvcp140.dll msvcp140_1.dll msvcp140_2.dll
    msvcp140_atomic_wait.dll msvcp140_codecvt_ids.dll vcruntime140.dll vcruntime140_1.dll)
set(dictionaries en-US.bdic)

function(place dir)
    foreach(name IN LISTS ARGN)
        get_filename_component(name_dir "${dir}/${name}" DIRECTORY)
        file(MAKE_DIRECTORY "${name_dir}")
        file(WRITE "${dir}/${name}" "stand-in for ${name}\n")
    endforeach()
endfunction()

# windeployqt as of Qt 6.8 (qttools src/windeployqt/main.cpp): Qt's DLLs into --libdir, the
# helper process into --dir, the engine's resources into <--dir>/resources, Qt's catalogs and
# the engine's locales into --translationdir, plugins into --plugindir, and without
# --no-compiler-runtime the Visual C++ redistributable's installer into --dir.
function(windeployqt executable)
    cmake_parse_arguments(PARSE_ARGV 1 arg "--no-compiler-runtime;--force"
                          "--dir;--libdir;--plugindir;--translationdir" "")
    if(NOT EXISTS "${QT_DEPLOY_PREFIX}/${executable}")
        message(FATAL_ERROR "windeployqt: no ${executable} in ${QT_DEPLOY_PREFIX}")
    endif()
    set(root "${QT_DEPLOY_PREFIX}")
    place("${root}/${arg_--libdir}" ${qt_libraries})
    place("${root}/${arg_--dir}" ${helper})
    place("${root}/${arg_--dir}/resources" ${engine_resources})
    place("${root}/${arg_--translationdir}" ${qt_catalogs})
    place("${root}/${arg_--translationdir}/qtwebengine_locales" ${engine_locales})
    place("${root}/${arg_--plugindir}" ${qt_plugins})
    if(NOT arg_--no-compiler-runtime)
        place("${root}/${arg_--dir}" vc_redist.x64.exe)
    endif()
endfunction()

# How Qt 6.8's qt_deploy_runtime_dependencies calls windeployqt on Windows.
function(qt_deploy_runtime_dependencies)
    cmake_parse_arguments(PARSE_ARGV 0 arg "NO_COMPILER_RUNTIME;GENERATE_QT_CONF"
                          "EXECUTABLE;BIN_DIR;LIB_DIR;PLUGINS_DIR" "")
    if(arg_UNPARSED_ARGUMENTS OR arg_GENERATE_QT_CONF)
        message(FATAL_ERROR "Unexpected deploy arguments: ${ARGV}")
    endif()
    set(options --dir . --libdir "${arg_BIN_DIR}" --plugindir "${arg_PLUGINS_DIR}"
        --translationdir "${QT_DEPLOY_TRANSLATIONS_DIR}" --force)
    if(arg_NO_COMPILER_RUNTIME)
        list(APPEND options --no-compiler-runtime)
    endif()
    windeployqt("${arg_EXECUTABLE}" ${options})
endfunction()

# Qt's deploy script generator as far as the content goes: it writes CONTENT into the script
# as it receives it (Qt's file(GENERATE) only evaluates generator expressions).
function(qt6_generate_deploy_script)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT_SCRIPT;CONTENT" "")
    set(script "${deploy_script_dir}/deploy_${arg_TARGET}.cmake")
    file(WRITE "${script}" "${arg_CONTENT}")
    set(${arg_OUTPUT_SCRIPT} "${script}" PARENT_SCOPE)
endfunction()

# The versionless command as Qt 6.5 to 6.11 define it: a macro, whose ${ARGV} is read once more.
macro(qt_generate_deploy_script)
    qt6_generate_deploy_script(${ARGV})
endmacro()

# Qt's qt.conf writer, used only for a file inside the install prefix: a path outside it (such as
# "/./qt.conf", the root of the drive on Windows) means the script lost its prefix.
function(qt_deploy_qt_conf file)
    string(FIND "${file}" "${QT_DEPLOY_PREFIX}/" at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "The deploy script writes qt.conf to '${file}', outside the install "
                            "prefix ${QT_DEPLOY_PREFIX}: its \${QT_DEPLOY_PREFIX} was expanded "
                            "when the script was generated")
    endif()
    qt6_deploy_qt_conf(${ARGV})
endfunction()

# The Windows install of cmake/install.cmake and cmake/dictionaries.cmake, into prefix: the deploy
# script is generated as install.cmake generates it and run as cmake --install runs it.
function(install_for_windows prefix)
    file(REMOVE_RECURSE "${prefix}")
    place("${prefix}/${QUILLORY_WINDOWS_PROGRAM_DIR}" ${program})
    place("${prefix}/${QUILLORY_WINDOWS_DICTIONARIES_DIR}" ${dictionaries})
    set(deploy_script_dir "${prefix}.deploy")
    quillory_windows_deploy_script(script quillory-desktop ${program})
    set(QT_DEPLOY_PREFIX "${prefix}")
    include("${script}")
    file(REMOVE_RECURSE "${deploy_script_dir}")
    # InstallRequiredSystemLibraries with CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION.
    place("${prefix}/${QUILLORY_WINDOWS_PROGRAM_DIR}" ${cxx_runtime})
endfunction()

# The qt.conf beside the program: its [Paths] entries as <key>=<value> in out_var.
function(read_qt_conf file out_var)
    set(entries "")
    if(EXISTS "${file}")
        file(STRINGS "${file}" lines REGEX "=")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^ *([A-Za-z]+) *= *(.*[^ ]) *$" "\\1=\\2" entry "${line}")
            list(APPEND entries "${entry}")
        endforeach()
    endif()
    set(${out_var} "${entries}" PARENT_SCOPE)
endfunction()

# QLibraryInfo's path for key on Windows: from qt.conf relative to its Prefix, which is relative
# to the program's folder; without qt.conf Qt uses the prefix it was built with, which is not
# part of the install.
function(qt_path app conf key default out_var)
    set(prefix "<Qt's build prefix>")
    set(value "${default}")
    foreach(entry IN LISTS conf)
        if(entry MATCHES "^Prefix=(.*)$")
            set(prefix "${app}/${CMAKE_MATCH_1}")
        elseif(entry MATCHES "^${key}=(.*)$")
            set(value "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    get_filename_component(path "${prefix}/${value}" ABSOLUTE)
    set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

# Appends "<what>: not in <candidates>" to problems unless one of the candidates exists.
macro(look_for what)
    set(found "")
    foreach(candidate IN ITEMS ${ARGN})
        if(EXISTS "${candidate}" AND NOT found)
            set(found "${candidate}")
        endif()
    endforeach()
    if(NOT found)
        string(REPLACE "${prefix}/" "" where "${ARGN}")
        string(REPLACE ";" ", " where "${where}")
        list(APPEND problems "${what}: in none of ${where}")
    endif()
endmacro()

# What the program and the engine need, looked for where they look (Qt WebEngine's deployment
# documentation and web_engine_library_info.cpp; the program's spelling.cpp and main.cpp).
function(check_layout prefix out_var)
    set(problems "")
    file(GLOB_RECURSE programs "${prefix}/${program}")
    list(GET programs 0 exe)
    get_filename_component(app "${exe}" DIRECTORY)
    read_qt_conf("${app}/qt.conf" conf)
    qt_path("${app}" "${conf}" LibraryExecutables bin libexec)
    qt_path("${app}" "${conf}" Data . data)
    qt_path("${app}" "${conf}" Translations translations translations)
    qt_path("${app}" "${conf}" Plugins plugins plugins)

    # Windows loads a program's DLLs from its own folder first: the program's and the helper's.
    foreach(dll IN ITEMS Qt6Core.dll Qt6WebEngineCore.dll Qt6WebEngineWidgets.dll vcruntime140.dll
                         vcruntime140_1.dll msvcp140.dll)
        look_for("${dll} for the program" "${app}/${dll}")
    endforeach()
    look_for("${helper}" "${libexec}/${helper}" "${app}/${helper}")
    if(found)
        get_filename_component(helper_dir "${found}" DIRECTORY)
        foreach(dll IN ITEMS Qt6Core.dll Qt6WebEngineCore.dll vcruntime140.dll msvcp140.dll)
            look_for("${dll} for ${helper}" "${helper_dir}/${dll}")
        endforeach()
    endif()
    foreach(file IN LISTS engine_resources)
        look_for("${file}" "${data}/resources/${file}" "${data}/${file}" "${app}/${file}")
    endforeach()
    look_for("the engine's en-US.pak" "${translations}/qtwebengine_locales/en-US.pak"
             "${app}/qtwebengine_locales/en-US.pak")
    look_for("Qt's catalogs (qt_de.qm)" "${translations}/qt_de.qm")
    look_for("platforms/qwindows.dll" "${plugins}/platforms/qwindows.dll"
             "${app}/platforms/qwindows.dll")
    look_for("the dictionaries (en-US.bdic)" "${app}/qtwebengine_dictionaries/en-US.bdic"
             "${data}/qtwebengine_dictionaries/en-US.bdic")
    file(GLOB installers "${prefix}/vc_redist*.exe" "${app}/vc_redist*.exe")
    if(installers)
        list(APPEND problems "an installer a standard user cannot run: ${installers}")
    endif()
    set(${out_var} "${problems}" PARENT_SCOPE)
endfunction()

if(PAYLOAD_DIR)
    set(prefix "${PAYLOAD_DIR}")
else()
    string(RANDOM LENGTH 8 suffix)
    set(prefix "$ENV{TMPDIR}")
    if(NOT prefix)
        set(prefix /tmp)
    endif()
    set(prefix "${prefix}/quillory-windows-layout-${suffix}")
endif()

# The layout before: the program and Qt's DLLs in bin\, the helper and the resources above.
set(layout_program_dir ${QUILLORY_WINDOWS_PROGRAM_DIR})
set(QUILLORY_WINDOWS_PROGRAM_DIR bin)
install_for_windows("${prefix}")
check_layout("${prefix}" problems)
if(NOT problems MATCHES "${helper}")
    file(REMOVE_RECURSE "${prefix}")
    message(FATAL_ERROR "The check finds the helper process in the layout with the program in "
                        "bin\\, where the engine cannot find it: ${problems}")
endif()
set(QUILLORY_WINDOWS_PROGRAM_DIR ${layout_program_dir})

install_for_windows("${prefix}")
check_layout("${prefix}" problems)
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
list(LENGTH installed count)
if(NOT PAYLOAD_DIR)
    file(REMOVE_RECURSE "${prefix}")
endif()
if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "The Windows install lacks what the program or the engine needs:\n  ${text}")
endif()
message(STATUS "Windows layout: ${count} files; the program, the helper process, Qt and the "
               "engine each find what they look for")

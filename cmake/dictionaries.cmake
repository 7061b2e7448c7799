# Spell-checking dictionaries: the Hunspell dictionaries found on the build machine, converted to
# the web engine's .bdic format and named by language (en_US.dic becomes en-US.bdic). The build
# tree keeps them in <build>/qtwebengine_dictionaries, where the program and the tests find them.
# Windows has no system dictionaries to fall back on: a build there without any would ship a
# program that never checks spelling, so it fails unless told otherwise.
if(WIN32)
    set(QUILLORY_HUNSPELL_DIR "" CACHE PATH
        "Folder of the Hunspell dictionaries (.dic with .aff) to convert for spell-checking")
    option(QUILLORY_REQUIRE_DICTIONARIES "Fail when there are no dictionaries to convert" ON)
else()
    set(QUILLORY_HUNSPELL_DIR "/usr/share/hunspell" CACHE PATH
        "Folder of the Hunspell dictionaries (.dic with .aff) to convert for spell-checking")
    option(QUILLORY_REQUIRE_DICTIONARIES "Fail when there are no dictionaries to convert" OFF)
endif()

find_package(Qt6 COMPONENTS WebEngineCoreTools QUIET)
set(dictionary_dir ${CMAKE_BINARY_DIR}/qtwebengine_dictionaries)
set(dictionaries)
if(TARGET Qt6::qwebengine_convert_dict)
    file(GLOB hunspell_dictionaries ${QUILLORY_HUNSPELL_DIR}/*.dic)
    foreach(dic IN LISTS hunspell_dictionaries)
        get_filename_component(name ${dic} NAME_WE)
        set(aff ${QUILLORY_HUNSPELL_DIR}/${name}.aff)
        if(NOT EXISTS ${aff})
            continue()
        endif()
        string(REPLACE "_" "-" language ${name})
        set(bdic ${dictionary_dir}/${language}.bdic)
        add_custom_command(OUTPUT ${bdic}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dictionary_dir}
            COMMAND Qt6::qwebengine_convert_dict ${dic} ${bdic}
            DEPENDS ${dic} ${aff}
            COMMENT "Converting the ${language} spelling dictionary"
            VERBATIM
        )
        list(APPEND dictionaries ${bdic})
    endforeach()
endif()

if(dictionaries)
    add_custom_target(quillory_dictionaries ALL DEPENDS ${dictionaries})
    add_dependencies(quillory-desktop quillory_dictionaries)
    # Beside the executable on Windows (where the deployed program looks first); in the
    # program's data folder elsewhere, which it tells the engine at start.
    if(WIN32)
        set(dictionary_destination ${QUILLORY_WINDOWS_DICTIONARIES_DIR})
    else()
        set(dictionary_destination ${CMAKE_INSTALL_DATADIR}/quillory-desktop/qtwebengine_dictionaries)
    endif()
    install(FILES ${dictionaries} DESTINATION ${dictionary_destination})
elseif(QUILLORY_REQUIRE_DICTIONARIES)
    message(FATAL_ERROR "No Hunspell dictionaries to convert in QUILLORY_HUNSPELL_DIR "
                        "('${QUILLORY_HUNSPELL_DIR}'), or no qwebengine_convert_dict: the program "
                        "would not check spelling. Set QUILLORY_HUNSPELL_DIR to a folder of "
                        "Hunspell dictionaries (en_US.dic with en_US.aff, ...), or build without "
                        "spell-checking with -DQUILLORY_REQUIRE_DICTIONARIES=OFF.")
else()
    message(WARNING "No Hunspell dictionaries in ${QUILLORY_HUNSPELL_DIR} (or no "
                    "qwebengine_convert_dict): the program will not check spelling. On Debian: "
                    "apt install hunspell-en-us")
endif()

# A configuration that requires dictionaries and finds none stops, naming the setting to fix.
# Registered once the top directory has enabled testing.
function(quillory_add_dictionaries_test)
    if(QUILLORY_BUILD_TESTS)
        add_test(NAME dictionaries_required
                 COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}
                         -B ${CMAKE_BINARY_DIR}/dictionaries-required -G ${CMAKE_GENERATOR}
                         -DQUILLORY_BUILD_TESTS=OFF -DQUILLORY_REQUIRE_DICTIONARIES=ON
                         -DQUILLORY_HUNSPELL_DIR=${CMAKE_BINARY_DIR}/no-dictionaries)
        set_tests_properties(dictionaries_required PROPERTIES
                             # CMake wraps the message at other words from one version to the next.
                             PASS_REGULAR_EXPRESSION "Set[ \n]+QUILLORY_HUNSPELL_DIR[ \n]+to[ \n]+a[ \n]+folder")
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quillory_add_dictionaries_test)

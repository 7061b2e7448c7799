# The Debian package: scripts/package runs CPack on a release build and gets
# quillory-desktop_<version>_amd64.deb, with everything the install rules put under the prefix
# and dependencies found by dpkg-shlibdeps.
set(QUILLORY_PACKAGE_MAINTAINER "Corvane <desktop@corvane.com>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory-desktop)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "staff window for a Quillory help desk installation")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLORY_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extended description under the summary; CPack indents it as Debian's control file wants.
set(CPACK_PACKAGE_DESCRIPTION "Quillory Desktop gives the staff of a self-hosted Quillory help desk a
window of its own. Set the installation's address once and the staff area
opens on a permanent tab; every window it opens stays at hand as a client
tab, the status line shows how far a page has loaded, and the window can
hide in the notification area.")

# Debian wants a copyright file and a changelog in the package's documentation folder.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/package/changelog @ONLY)
find_program(GZIP gzip REQUIRED)
# -n: no name or time stamp inside, so the same changelog packs to the same bytes.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_BINARY_DIR}/package/changelog
            > ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/package/changelog
    VERBATIM
)
add_custom_target(quillory-changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz
    DESTINATION ${doc_dir}
)

include(CPack)

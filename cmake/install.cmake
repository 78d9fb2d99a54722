# `make install` (PREFIX, DESTDIR) and `make deb`: the program as a Debian
# tool ships it. Included from the top CMakeLists.txt.
include(GNUInstallDirs)

# Man pages are installed compressed, as Debian's policy has them; -n keeps
# the compressed bytes free of the build's time.
find_program(QP_GZIP gzip REQUIRED)
set(QP_MAN_PAGE ${CMAKE_BINARY_DIR}/quakepal.1.gz)
add_custom_command(OUTPUT ${QP_MAN_PAGE}
  COMMAND ${QP_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/docs/quakepal.1 > ${QP_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/quakepal.1 VERBATIM)
set(QP_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${QP_CHANGELOG}
  COMMAND ${QP_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/docs/changelog > ${QP_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/changelog VERBATIM)
add_custom_target(quakepal_docs ALL DEPENDS ${QP_MAN_PAGE} ${QP_CHANGELOG})

install(TARGETS quakepal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QP_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/quakepal.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quakepal)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/FIDELITY.md
  ${CMAKE_SOURCE_DIR}/docs/BENCHMARKS.md
  ${CMAKE_SOURCE_DIR}/docs/copyright ${QP_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What `make uninstall` removes: the manifest the last install wrote.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
    -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)

# `make deb`: CPack's Debian generator, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quakepal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quakepal developers <maintainers@users.noreply.c-seed-d0df5f90.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit the 768-byte palette lump of Quake")
set(CPACK_PACKAGE_DESCRIPTION
  "A keyboard menu in the terminal and a command line for scripts: dump a\npalette to an editable table and build it back, add to or multiply every\ncolour component, invert it, and show it as colour stripes.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Control files with the modes dpkg and lintian expect.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

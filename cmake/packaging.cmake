# Install rules and the manual page.
#
#   cmake --install build [--prefix DIR]     (DESTDIR is honoured)
include(GNUInstallDirs)

# The manual page carries the project's version.
configure_file(${PROJECT_SOURCE_DIR}/docs/xyzlabel.1.in ${PROJECT_BINARY_DIR}/xyzlabel.1 @ONLY)

install(TARGETS xyzlabel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/xyzlabel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
install(FILES
        ${PROJECT_SOURCE_DIR}/examples/tripeptide.xyz
        ${PROJECT_SOURCE_DIR}/examples/tripeptide.pdb
        ${PROJECT_SOURCE_DIR}/examples/tripeptide.lab
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(XYZLABEL_BUILD_TESTS)
    # Installs into a temporary DESTDIR and runs the installed program on the
    # installed example.
    add_test(NAME install_test
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_test.sh
                ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} $<CONFIG>)
endif()

# The Windows layout and package, read by packaging.cmake on Windows:
#
#   make package-windows        (build-windows/xyzlabel-<version>-win64.zip)
#
# One folder, xyzlabel-<version>-win64, holding xyzlabel.exe, the README, the
# licence and the example molecule with its expected listing. The example
# files have CR LF line ends there, as the program writes them on Windows, so
# the listing compares equal with what the program makes (fc /b).

install(TARGETS xyzlabel RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(windows_examples ${PROJECT_BINARY_DIR}/windows_examples)
foreach(name IN ITEMS tripeptide.xyz tripeptide.pdb tripeptide.lab)
    file(READ ${PROJECT_SOURCE_DIR}/examples/${name} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${windows_examples}/${name} "${text}")
    install(FILES ${windows_examples}/${name} DESTINATION examples)
endforeach()
# Read again when an example changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/examples/tripeptide.xyz
    ${PROJECT_SOURCE_DIR}/examples/tripeptide.pdb
    ${PROJECT_SOURCE_DIR}/examples/tripeptide.lab)

if(XYZLABEL_BUILD_TESTS)
    # Makes the zip, unpacks it and runs the program from it on the example,
    # under the emulator (Wine) when cross-built.
    add_test(NAME windows_package_test
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows_package_test.sh
                ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

set(CPACK_PACKAGE_NAME xyzlabel)
set(CPACK_PACKAGE_VENDOR "xyzlabel maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME xyzlabel-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)

include(CPack)

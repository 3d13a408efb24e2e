# The Windows layout and package, read by packaging.cmake on Windows:
#
#   make package-windows        (build-windows/xyzlabel-<version>-win64.zip)
#
# One folder, xyzlabel-<version>-win64, holding xyzlabel.exe, a README.txt
# written for Windows users (docs/windows_readme.txt.in), the licence as
# LICENSE.txt, the rules and messages (docs/formats.md) and the page on
# Windows (docs/windows.md), which README.txt points to, and the example
# molecule with its expected listing. Every text file has CR LF line ends
# there: the documents for Notepad and the like, the examples as the program
# writes them on Windows, so that the listing compares equal with what the
# program makes (fc.exe /b).

install(TARGETS xyzlabel RUNTIME DESTINATION .)

set(windows_files ${PROJECT_BINARY_DIR}/windows_files)
# Copies SOURCE to windows_files/NAME with CR LF line ends, filling in
# @PROJECT_VERSION@ in a template (SOURCE ending in .in), and installs it in
# DESTINATION.
function(install_with_crlf source name destination)
    if(source MATCHES "\\.in$")
        configure_file(${source} ${windows_files}/lf/${name} @ONLY)
        file(READ ${windows_files}/lf/${name} text)
    else()
        # Read at configure time, and again whenever it changes.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
        file(READ ${source} text)
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${windows_files}/${name} "${text}")
    install(FILES ${windows_files}/${name} DESTINATION ${destination})
endfunction()

install_with_crlf(${PROJECT_SOURCE_DIR}/docs/windows_readme.txt.in README.txt .)
install_with_crlf(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt .)
foreach(name IN ITEMS formats.md windows.md)
    install_with_crlf(${PROJECT_SOURCE_DIR}/docs/${name} ${name} docs)
endforeach()
foreach(name IN ITEMS tripeptide.xyz tripeptide.pdb tripeptide.lab)
    install_with_crlf(${PROJECT_SOURCE_DIR}/examples/${name} ${name} examples)
endforeach()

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

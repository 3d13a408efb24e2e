# Install rules, the manual page and the packages.
#
#   cmake --install build [--prefix DIR]     (DESTDIR is honoured)
#   cd build && cpack -G DEB                 (xyzlabel_<version>_<arch>.deb)
#   cd build && cpack -G TGZ                 (xyzlabel-<version>-Linux.tar.gz)

# Windows has a layout and a package of its own.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/windows_package.cmake)
    return()
endif()

include(GNUInstallDirs)

# Every file below belongs to one component, which the packages install
# (CPACK_INSTALL_CMAKE_PROJECTS). CMake names the list of what an install
# put in place after the component it installed: `cmake --install` (and so
# `make install`), which installs every component, writes
# install_manifest.txt, which `make uninstall` reads, and the packages'
# staging writes install_manifest_xyzlabel.txt, leaving the user's list as
# it was.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME xyzlabel)

# The folders the install makes, noted before any file is put in place, for
# `make uninstall` (install_folders.cmake): those of the destinations below.
install(CODE "set(xyzlabel_install_record \"${PROJECT_BINARY_DIR}/install_folders.txt\")
set(xyzlabel_install_folders \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DOCDIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_folders.cmake)

# The manual page carries the project's version.
configure_file(${PROJECT_SOURCE_DIR}/docs/xyzlabel.1.in ${PROJECT_BINARY_DIR}/xyzlabel.1 @ONLY)

install(TARGETS xyzlabel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/xyzlabel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside the README as in the sources, so that its links lead to them.
install(FILES
        ${PROJECT_SOURCE_DIR}/docs/formats.md
        ${PROJECT_SOURCE_DIR}/docs/recipes.md
        ${PROJECT_SOURCE_DIR}/docs/windows.md
        ${PROJECT_SOURCE_DIR}/docs/development.md
        ${PROJECT_SOURCE_DIR}/docs/design.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES
        ${PROJECT_SOURCE_DIR}/examples/tripeptide.xyz
        ${PROJECT_SOURCE_DIR}/examples/tripeptide.pdb
        ${PROJECT_SOURCE_DIR}/examples/tripeptide.lab
        ${PROJECT_SOURCE_DIR}/examples/assembly.xyz
        ${PROJECT_SOURCE_DIR}/examples/assembly.pdb
        ${PROJECT_SOURCE_DIR}/examples/assembly.lab
        ${PROJECT_SOURCE_DIR}/examples/trajectory.xyz
        ${PROJECT_SOURCE_DIR}/examples/trajectory.pdb
        ${PROJECT_SOURCE_DIR}/examples/trajectory.lab
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(xyzlabel_tests_built)
    # Installs into a temporary DESTDIR and runs the installed program on the
    # installed example.
    add_test(NAME install_test
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_test.sh
                ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} $<CONFIG>)
endif()

set(XYZLABEL_PACKAGE_MAINTAINER "xyzlabel maintainers <maintainers@users.noreply.c-seed-3837812d.example>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME xyzlabel)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME};/")
set(CPACK_PACKAGE_VENDOR "xyzlabel maintainers")
set(CPACK_PACKAGE_CONTACT ${XYZLABEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# One quoted text, never a list: a list joined again would lose each ";".
set(CPACK_PACKAGE_DESCRIPTION "\
xyzlabel reads a molecule stored twice, as XYZ coordinates and as atom
records in the same order (a PDB file, or the entry's mmCIF file as the
Protein Data Bank serves it), and writes the XYZ file again with each
atom's element symbol replaced by a label naming the atom, its residue, the
residue number and the chain (such as CA.ALA.1.A); every frame of a
trajectory alike, each model of the records for its frame. It can also write
the PDB or mmCIF file with the XYZ file's coordinates, or extended XYZ with
the labels as columns. Inputs may be gzip-compressed or come from a pipe,
and are streamed in constant memory. The file names are given as
arguments, and only those not given are asked for on standard input.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${XYZLABEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The run-time libraries are found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Without dpkg-shlibdeps (or file, which CPack uses to find the programs to
# examine) CPack would make a package that declares no dependencies at all;
# stop instead. This script is read by cpack once per generator.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpack_project_config.cmake CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
    foreach(tool IN ITEMS dpkg-shlibdeps file)
        find_program(xyzlabel_${tool}_program ${tool})
        if(NOT xyzlabel_${tool}_program)
            message(FATAL_ERROR "${tool} is needed to list the package's dependencies: "
                                "apt-get install dpkg-dev file")
        endif()
    endforeach()
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)

# The Debian package's copyright file, changelog and compressed manual page
# are added to its staged files by cmake/debian_package.cmake.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian_changelog.in ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)
set(CPACK_XYZLABEL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_XYZLABEL_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.Debian)
set(CPACK_XYZLABEL_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_binary.cmake
                            ${PROJECT_SOURCE_DIR}/cmake/debian_package.cmake)
# Folders get the usual permissions whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)

# Run by CPack once it has staged a package's files and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS). A Debian package holds more than `cmake
# --install` puts in place: a copyright file, a changelog compressed with
# gzip, and its manual page compressed too.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

find_program(gzip_program gzip)
if(NOT gzip_program)
    message(FATAL_ERROR "gzip is needed to build the Debian package")
endif()

set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(docs ${root}/share/doc/xyzlabel)
set(file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The copyright file, in Debian's machine-readable form, with the licence's
# own text from LICENSE (its permission notice on; "Expat" is Debian's name
# for the MIT licence).
file(READ ${CPACK_XYZLABEL_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" notice_start)
string(SUBSTRING "${licence}" ${notice_start} -1 notice)
string(STRIP "${notice}" notice)
string(REPLACE "\n\n" "\n.\n" notice "${notice}")
string(REPLACE "\n" "\n " notice "${notice}")
file(WRITE ${docs}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: xyzlabel

Files: *
Copyright: 2026 The xyzlabel authors
License: Expat
 ${notice}
")

# gzip -n leaves the name and time out, so the package is the same at
# every build.
file(COPY_FILE ${CPACK_XYZLABEL_CHANGELOG} ${docs}/changelog)
foreach(path IN ITEMS ${docs}/changelog ${root}/share/man/man1/xyzlabel.1)
    execute_process(COMMAND ${gzip_program} -9nf ${path} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${path}")
    endif()
endforeach()
# The program is built with _FORTIFY_SOURCE=2, but glibc can check a call
# only where the compiler knows the size of the buffer it fills. The one
# fortifiable function the program calls is read(), which fills the line
# reader's heap buffer through a pointer: there is no check to add, and
# lintian's hardening-no-fortify-functions, which looks for at least one
# checked call, is a false positive here.
set(overrides ${root}/share/lintian/overrides/xyzlabel)
file(WRITE ${overrides}
"# Built with -D_FORTIFY_SOURCE=2; its only call of read() fills a buffer of
# a size known at run time alone, which glibc cannot check.
xyzlabel: hardening-no-fortify-functions [usr/bin/xyzlabel]
# CONECT is the PDB format's own name of its connectivity record, which the
# program passes over, not a misspelt CONNECT.
xyzlabel: spelling-error-in-binary CONECT CONNECT [usr/bin/xyzlabel]
")

file(CHMOD ${docs}/copyright ${docs}/changelog.gz ${root}/share/man/man1/xyzlabel.1.gz ${overrides}
     PERMISSIONS ${file_permissions})

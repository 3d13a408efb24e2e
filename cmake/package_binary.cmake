# Run by CPack once it has staged a package's files and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS), for the Debian package and the tarball alike.
# The program is already stripped (CPACK_STRIP_FILES); strip keeps the
# .comment section, where the compiler and the C library's start-up files
# name their versions, which a packaged program does not need (lintian's
# binary-has-unneeded-section). Debian's own packaging removes it too.
if(NOT CPACK_XYZLABEL_OBJCOPY)
    message(FATAL_ERROR "objcopy is needed to package the program")
endif()
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/xyzlabel")
list(FILTER programs INCLUDE REGEX "/bin/xyzlabel$")
if(NOT programs)
    message(FATAL_ERROR "no bin/xyzlabel among the staged files in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_XYZLABEL_OBJCOPY} --remove-section=.comment ${program}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "objcopy failed on ${program}")
    endif()
endforeach()

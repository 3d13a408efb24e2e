# Removes what `cmake --install` put in place (`make uninstall`):
#
#   DESTDIR=/tmp/stage cmake -DMANIFEST=build/install_manifest.txt -DPREFIX=/usr -P cmake/uninstall.cmake
#
# CMake lists every file it installs in the build folder's
# install_manifest.txt, under the prefix and without DESTDIR; this script
# removes those files under DESTDIR, then the program's own documentation
# folders when they are left empty, and the folders the install made
# (install_folders.cmake) when they are, and then the manifest. It removes
# nothing outside the prefix given: when the last install went to another
# prefix, it says which and stops. Without a manifest (nothing was installed
# from this build folder, or it was uninstalled already) it says so and
# removes nothing.
cmake_minimum_required(VERSION 3.25)

if(NOT MANIFEST OR NOT PREFIX)
    message(FATAL_ERROR "usage: cmake -DMANIFEST=FILE -DPREFIX=DIR -P uninstall.cmake")
endif()
if(NOT EXISTS ${MANIFEST})
    message("Nothing to uninstall: ${MANIFEST} does not exist (make install writes it).")
    return()
endif()

cmake_path(ABSOLUTE_PATH PREFIX NORMALIZE)
string(REGEX REPLACE "(.)/+$" "\\1" PREFIX "${PREFIX}")
set(destdir "$ENV{DESTDIR}")
file(STRINGS ${MANIFEST} installed)

# Every file must lie under the prefix: the install may have gone elsewhere.
foreach(path IN LISTS installed)
    string(FIND "${path}" "${PREFIX}/" at)
    if(NOT at EQUAL 0)
        set(other_prefix "${path}")
        foreach(entry IN LISTS installed)
            if(entry MATCHES "^(.*)/bin/xyzlabel$")
                set(other_prefix "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        message(FATAL_ERROR "The last install from this build folder went to ${other_prefix}, "
                            "not to ${PREFIX}: run make uninstall PREFIX=${other_prefix} "
                            "(with the DESTDIR of that install, if it had one).")
    endif()
endforeach()

set(own_folder "${destdir}${PREFIX}/share/doc/xyzlabel")
set(folders)
foreach(path IN LISTS installed)
    set(file "${destdir}${path}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing: ${file}")
        file(REMOVE "${file}")
    endif()
    cmake_path(GET file PARENT_PATH folder)
    list(APPEND folders "${folder}")
endforeach()

# The documentation folder and its subfolders are the program's own; the
# shared folders above them (bin, share/man/man1, ...) stay.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    while(TRUE)
        string(FIND "${folder}/" "${own_folder}/" at)
        if(NOT at EQUAL 0)
            break()
        endif()
        file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
        if(left OR NOT IS_DIRECTORY "${folder}")
            break()
        endif()
        message(STATUS "Removing: ${folder}/")
        file(REMOVE_RECURSE "${folder}")
        cmake_path(GET folder PARENT_PATH folder)
    endwhile()
endforeach()
# Then the folders the install made (install_folders.cmake noted them beside
# the manifest), where they are left empty: the deepest first.
cmake_path(GET MANIFEST PARENT_PATH build_folder)
set(record "${build_folder}/install_folders.txt")
if(EXISTS "${record}")
    file(STRINGS "${record}" made)
    list(SORT made ORDER DESCENDING)
    foreach(folder IN LISTS made)
        file(GLOB left LIST_DIRECTORIES true "${destdir}${folder}/*" "${destdir}${folder}/.*")
        if(IS_DIRECTORY "${destdir}${folder}" AND NOT left)
            message(STATUS "Removing: ${destdir}${folder}/")
            file(REMOVE_RECURSE "${destdir}${folder}")
        endif()
    endforeach()
    file(REMOVE "${record}")
endif()
file(REMOVE ${MANIFEST})

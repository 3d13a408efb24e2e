# Run by `cmake --install` before the files are put in place (packaging.cmake):
# notes the folders that the install makes, those of its destinations that do
# not exist yet and their parents, in xyzlabel_install_record beside
# install_manifest.txt, so that `make uninstall` (uninstall.cmake) removes
# them again when it has left them empty, and no folder that was there
# before. The packages' staging installs one component into a folder of its
# own: it notes nothing, as it writes no install_manifest.txt either.
if(CMAKE_INSTALL_COMPONENT)
    return()
endif()

# The folders noted by an earlier install that was not uninstalled were made
# by it: they stay noted.
set(made)
if(EXISTS "${xyzlabel_install_record}")
    file(STRINGS "${xyzlabel_install_record}" made)
endif()
foreach(folder IN LISTS xyzlabel_install_folders)
    set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
    cmake_path(NORMAL_PATH path)
    string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
    while(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}")
        list(APPEND made "${path}")
        cmake_path(GET path PARENT_PATH parent)
        if(parent STREQUAL path)
            break()
        endif()
        set(path "${parent}")
    endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(JOIN made "\n" text)
file(WRITE "${xyzlabel_install_record}" "${text}\n")

# Removes what `cmake --install` installed: the files its manifest names, then the folders the
# install made (install_folders.txt, written by cmake/install.cmake), deepest first, as far as
# they are empty. A folder that was there before the install stays. Both lists hold the paths
# without DESTDIR: an install into DESTDIR is uninstalled with the same DESTDIR set.
#   [DESTDIR=...] cmake -DMANIFEST=install_manifest.txt -DFOLDERS=install_folders.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (run cmake --install first)")
endif()
set(destdir "$ENV{DESTDIR}")
set(folders "")
if(EXISTS "${FOLDERS}")
  file(STRINGS "${FOLDERS}" folders)
  list(POP_FRONT folders header)
  if(NOT header STREQUAL "destdir=${destdir}")
    message(FATAL_ERROR "The last install had ${header}, this uninstall DESTDIR=${destdir}: "
      "uninstall with the DESTDIR of the install")
  endif()
endif()

file(STRINGS "${MANIFEST}" files)
foreach(file ${files})
  set(path "${destdir}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")

list(REMOVE_DUPLICATES folders)
# Deepest first: a path inside another sorts after it.
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
  set(path "${destdir}${folder}")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(GLOB left LIST_DIRECTORIES true "${path}/*" "${path}/.*")
    if(left)
      message(STATUS "Keeping ${path} (not empty)")
    else()
      message(STATUS "Removing ${path}")
      file(REMOVE_RECURSE "${path}")
    endif()
  endif()
endforeach()
file(REMOVE "${FOLDERS}")

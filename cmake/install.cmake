# The install tree (`cmake --install`), laid out by GNUInstallDirs; the Debian package
# (debian/, built by dpkg-buildpackage) installs the same tree with the program in games/:
#
#   bin/quaverbustermax                                  (QBM_INSTALL_BINDIR: games/ in Debian)
#   share/quaverbustermax/quavr.hlp                      the help file
#   share/applications/<id>.desktop                      the desktop's menu entry
#   share/icons/hicolor/<N>x<N>/apps/<id>.png            the icon, 16 to 256 pixels
#   share/icons/hicolor/scalable/apps/<id>.svg           the icon as an SVG of square pixels
#   share/metainfo/<id>.metainfo.xml                     AppStream metadata for software centres
#   share/man/man6/quaverbustermax.6.gz                  the manual page
#   share/doc/quaverbustermax/{README.md,LICENSE,copyright}
#
# The program finds its help file from its own place (the data folder relative to the program's
# folder, compiled in as a relative path), so a tree installed with DESTDIR or moved elsewhere
# works as it is. `cmake --build <dir> --target uninstall` removes what `cmake --install` put in
# (cmake/uninstall.cmake; with the same DESTDIR, if the install had one).
include(GNUInstallDirs)

set(QBM_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the program goes, under the prefix (Debian's package puts games into games/)")
if(IS_ABSOLUTE "${QBM_INSTALL_BINDIR}")
  message(FATAL_ERROR "QBM_INSTALL_BINDIR is a folder under the prefix, such as bin or games")
endif()

set(QBM_APP_ID io.github.quaverbustermax.Quaverbustermax)
set(QBM_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/quaverbustermax)
set(QBM_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# The values the project's owners decide (maintainer, home page, bug tracker) come from
# packaging/project.env, one KEY="value" a line.
file(STRINGS ${QBM_PACKAGING_DIR}/project.env QBM_PROJECT_LINES REGEX "^QBM_[A-Z_]+=\"[^\"]*\"$")
foreach(line ${QBM_PROJECT_LINES})
  string(REGEX REPLACE "^(QBM_[A-Z_]+)=\"([^\"]*)\"$" "\\1;\\2" pair "${line}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  set(${key} "${value}")
endforeach()
foreach(key QBM_MAINTAINER QBM_HOMEPAGE QBM_REPOSITORY QBM_BUG_TRACKER)
  if(NOT DEFINED ${key})
    message(FATAL_ERROR "packaging/project.env has no ${key}=\"...\"")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QBM_PACKAGING_DIR}/project.env)

# The data folder as seen from the program's folder, whatever the install folders are.
file(RELATIVE_PATH QBM_DATA_FROM_PROGRAM ${CMAKE_INSTALL_PREFIX}/${QBM_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QBM_DATA_INSTALL_DIR})
target_compile_definitions(quaverbustermax PRIVATE QBM_DATA_FROM_PROGRAM="${QBM_DATA_FROM_PROGRAM}")

# The folders the install puts files into. Before any file is installed, the ones of them (and
# of their parents under the prefix) that are not there yet are added to install_folders.txt, so
# that uninstalling removes the folders the install made and no other.
set(QBM_INSTALL_FOLDERS ${QBM_INSTALL_BINDIR} ${QBM_DATA_INSTALL_DIR}
    ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps ${CMAKE_INSTALL_MANDIR}/man6
    ${CMAKE_INSTALL_DOCDIR}/docs)
foreach(size ${QBM_ICON_SIZES})
  list(APPEND QBM_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "set(QBM_INSTALL_FOLDERS \"${QBM_INSTALL_FOLDERS}\")
set(QBM_FOLDER_LIST \"${CMAKE_BINARY_DIR}/install_folders.txt\")")
# Like the manifest's files, the folders are written without DESTDIR.
install(CODE [[
  set(made "")
  foreach(folder ${QBM_INSTALL_FOLDERS})
    set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
    while(NOT EXISTS "$ENV{DESTDIR}${path}" AND NOT path STREQUAL "${CMAKE_INSTALL_PREFIX}")
      list(APPEND made "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  if(NOT EXISTS "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    list(APPEND made "${CMAKE_INSTALL_PREFIX}")
  endif()
  # The list belongs to one DESTDIR, as the manifest does: an install into the same one again
  # (which finds its folders there) keeps the folders the first made.
  set(header "destdir=$ENV{DESTDIR}")
  if(EXISTS "${QBM_FOLDER_LIST}")
    file(STRINGS "${QBM_FOLDER_LIST}" earlier)
    list(POP_FRONT earlier earlier_header)
    if(earlier_header STREQUAL header)
      list(PREPEND made ${earlier})
    endif()
  endif()
  list(REMOVE_DUPLICATES made)
  string(REPLACE ";" "\n" lines "${header};${made}")
  file(WRITE "${QBM_FOLDER_LIST}" "${lines}\n")
]])

install(TARGETS quaverbustermax RUNTIME DESTINATION ${QBM_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/assets/quavr.hlp DESTINATION ${QBM_DATA_INSTALL_DIR})

# The desktop entry starts the program by its full path (/usr/games is not on every PATH). The
# prefix is the one of the install (`cmake --install --prefix` may change it), so the entry is
# written when installing.
set(QBM_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/${QBM_APP_ID}.desktop)
install(CODE "set(QBM_DESKTOP_IN \"${QBM_PACKAGING_DIR}/${QBM_APP_ID}.desktop.in\")
set(QBM_DESKTOP_OUT \"${QBM_DESKTOP_ENTRY}\")
set(QBM_PROGRAM_UNDER_PREFIX \"${QBM_INSTALL_BINDIR}/quaverbustermax\")")
install(CODE [[
  set(QBM_PROGRAM "${CMAKE_INSTALL_PREFIX}/${QBM_PROGRAM_UNDER_PREFIX}")
  configure_file("${QBM_DESKTOP_IN}" "${QBM_DESKTOP_OUT}" @ONLY)
]])
install(FILES ${QBM_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The AppStream metadata, with the home page's addresses from packaging/project.env.
set(QBM_METAINFO ${CMAKE_BINARY_DIR}/${QBM_APP_ID}.metainfo.xml)
configure_file(${QBM_PACKAGING_DIR}/${QBM_APP_ID}.metainfo.xml.in ${QBM_METAINFO} @ONLY)
install(FILES ${QBM_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size ${QBM_ICON_SIZES})
  install(FILES ${QBM_ICON_DIR}/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QBM_APP_ID}.png)
endforeach()

# The scalable icon: the window icon's art drawn as an SVG, as the web edition's icon is.
set(QBM_ICON_SVG ${CMAKE_BINARY_DIR}/icons/scalable.svg)
add_custom_command(OUTPUT ${QBM_ICON_SVG}
  COMMAND ${CMAKE_COMMAND} -DICON=${CMAKE_SOURCE_DIR}/assets/icon/quaverbustermax.icon
          -DOUT=${QBM_ICON_SVG} -P ${CMAKE_SOURCE_DIR}/cmake/icon_svg.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/icon/quaverbustermax.icon
          ${CMAKE_SOURCE_DIR}/cmake/icon_svg.cmake
  COMMENT "Drawing the icon as SVG"
  VERBATIM)
add_custom_target(qbm_icon_svg ALL DEPENDS ${QBM_ICON_SVG})
install(FILES ${QBM_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QBM_APP_ID}.svg)

# Manual pages are kept compressed (without a time stamp, so that builds are reproducible).
find_program(QBM_GZIP gzip REQUIRED)
set(QBM_MAN_PAGE ${CMAKE_BINARY_DIR}/quaverbustermax.6.gz)
add_custom_command(OUTPUT ${QBM_MAN_PAGE}
  COMMAND ${QBM_GZIP} -9 -n -c ${QBM_PACKAGING_DIR}/quaverbustermax.6 > ${QBM_MAN_PAGE}
  DEPENDS ${QBM_PACKAGING_DIR}/quaverbustermax.6
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${QBM_MAN_PAGE})
install(FILES ${QBM_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The documents. Debian's package leaves the licence out (Debian ships the GPL's text in
# /usr/share/common-licenses) and compresses the README.
option(QBM_INSTALL_LICENSE "Install LICENSE among the documents" ON)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual and its companions, where the README's links lead.
install(FILES ${CMAKE_SOURCE_DIR}/docs/manual.md ${CMAKE_SOURCE_DIR}/docs/web.md
              ${CMAKE_SOURCE_DIR}/docs/departures.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(QBM_INSTALL_LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Uninstalling: the files of the last install's manifest, then the folders the installs made, as
# far as they are empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DFOLDERS=${CMAKE_BINARY_DIR}/install_folders.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files"
  VERBATIM)

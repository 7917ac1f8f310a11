# The install tree (`cmake --install`), laid out by GNUInstallDirs, and the Debian package made
# from it (`cpack -G DEB`):
#
#   bin/quaverbustermax
#   share/quaverbustermax/quavr.hlp                      the help file
#   share/applications/<id>.desktop                      the desktop's menu entry
#   share/icons/hicolor/<N>x<N>/apps/<id>.png            the icon, 16 to 256 pixels
#   share/metainfo/<id>.metainfo.xml                     AppStream metadata for software centres
#   share/man/man6/quaverbustermax.6.gz                  the manual page
#   share/doc/quaverbustermax/{README.md,LICENSE,copyright}
#
# The program finds its help file from its own place (the data folder relative to the program's
# folder, compiled in as a relative path), so a tree installed with DESTDIR or moved elsewhere
# works as it is.
include(GNUInstallDirs)

set(QBM_APP_ID io.github.quaverbustermax.Quaverbustermax)
set(QBM_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/quaverbustermax)
set(QBM_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# The data folder as seen from the program's folder, whatever the install folders are.
file(RELATIVE_PATH QBM_DATA_FROM_PROGRAM ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QBM_DATA_INSTALL_DIR})
target_compile_definitions(quaverbustermax PRIVATE QBM_DATA_FROM_PROGRAM="${QBM_DATA_FROM_PROGRAM}")

install(TARGETS quaverbustermax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/assets/quavr.hlp DESTINATION ${QBM_DATA_INSTALL_DIR})
install(FILES ${QBM_PACKAGING_DIR}/${QBM_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QBM_PACKAGING_DIR}/${QBM_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${QBM_ICON_SIZES})
  install(FILES ${QBM_ICON_DIR}/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QBM_APP_ID}.png)
endforeach()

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

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${QBM_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- the Debian package ------------------------------------------------------------------------
# Depends comes from the libraries the program links (dpkg-shlibdeps), never from a list here.
set(CPACK_PACKAGE_NAME quaverbustermax)
set(CPACK_PACKAGE_VENDOR "Quaverbustermax developers")
set(CPACK_PACKAGE_CONTACT "Quaverbustermax developers <quaverbustermax@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game that teaches reading music notation")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Quaverbustermax teaches reading music notation through an arcade game: ten notes
stand on a treble or bass staff, a letter from A to G is asked, and the player
shoots a note with that letter. Hits, misses and seconds per hit are counted for
each of eight hand positions, and the statistics can be saved, viewed and
printed. The game keeps the look and sound of a DOS-era PC: text menus with a
mouse, a 320x200 game screen and PC-speaker sound.")
set(CPACK_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
include(CPack)

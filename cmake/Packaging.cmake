# What an installed Twinmere needs besides its two programs (which their own
# folders install): the menu entry and the application icon, painted at
# build time by twinmere-artwork. Then the Debian package, built with
# `cpack -G DEB` in the build folder.

include(GNUInstallDirs)

# The sizes AppIcon() paints; twinmere-artwork writes one file per size.
set(TWINMERE_ICON_SIZES 16 24 32 48 64 128 256)
set(TWINMERE_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(twinmere_icon_files)
foreach(size IN LISTS TWINMERE_ICON_SIZES)
    list(APPEND twinmere_icon_files ${TWINMERE_ICON_DIR}/${size}x${size}/apps/twinmere.png)
endforeach()
add_custom_command(OUTPUT ${twinmere_icon_files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:twinmere-artwork> --icons ${TWINMERE_ICON_DIR}
    DEPENDS twinmere-artwork
    COMMENT "Painting the application icon"
    VERBATIM)
add_custom_target(twinmere_icons ALL DEPENDS ${twinmere_icon_files})

foreach(size IN LISTS TWINMERE_ICON_SIZES)
    install(FILES ${TWINMERE_ICON_DIR}/${size}x${size}/apps/twinmere.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/twinmere.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twinmere)
set(CPACK_PACKAGE_VENDOR Twinmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TWINMERE_MAIL_ADDRESS})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TWINMERE_WEB_ADDRESS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps pairs of folders alike")
set(CPACK_PACKAGE_DESCRIPTION
    "Twinmere keeps a list of profiles, each a source folder, a target folder and a mode \
(Backup, Synchronize or Customize). It compares the ticked pairs, shows every planned \
action in one checklist, saves what it deletes or overwrites into a backup folder, and \
logs each run. twinmere-cli prints the plan from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Twinmere developers <${TWINMERE_MAIL_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries and the C++ runtime, read from the programs themselves; the
# X11 platform plugin comes with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Times New Roman and SimSun are asked for by name: these stand in for them.
# xdg-utils opens the log, the web page and the mail address.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-wqy-microhei, xdg-utils")
# System info starts whichever of these is installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hardinfo | kinfocenter")
include(CPack)

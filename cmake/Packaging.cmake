# What an installed Twinmere needs besides its two programs (which their own
# folders install): the menu entry and its AppStream metadata, the
# application icon (painted at build time by twinmere-artwork, in pixel sizes
# and as SVG), the manual pages, shell completion and the documentation. Then
# the Debian package, built with `cpack -G DEB` in the build folder.

include(GNUInstallDirs)
find_program(TWINMERE_GZIP gzip REQUIRED)

set(TWINMERE_PACKAGE_MAINTAINER "Twinmere developers <${TWINMERE_MAIL_ADDRESS}>")
set(twinmere_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(twinmere_generated ${CMAKE_BINARY_DIR}/data)

# The release history is data/debian/changelog.in; the AppStream releases and
# the manual pages' date are read from it, and its newest entry must be the
# release this build makes.
set(twinmere_changelog ${twinmere_data}/debian/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${twinmere_changelog})
file(STRINGS ${twinmere_changelog} changelog_lines)
set(twinmere_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(TWINMERE_APPSTREAM_RELEASES "")
set(twinmere_newest_release "")
foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^twinmere \\(([^)]+)\\)")
        set(release ${CMAKE_MATCH_1})
        if(twinmere_newest_release STREQUAL "")
            set(twinmere_newest_release ${release})
        endif()
    elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
        list(FIND twinmere_months ${CMAKE_MATCH_2} month)
        math(EXPR month "${month} + 1")
        string(LENGTH "${CMAKE_MATCH_1}" day_digits)
        string(LENGTH "${month}" month_digits)
        set(day ${CMAKE_MATCH_1})
        if(day_digits EQUAL 1)
            set(day 0${day})
        endif()
        if(month_digits EQUAL 1)
            set(month 0${month})
        endif()
        set(date ${CMAKE_MATCH_3}-${month}-${day})
        if(TWINMERE_APPSTREAM_RELEASES STREQUAL "")
            set(TWINMERE_RELEASE_DATE ${date})
        endif()
        string(APPEND TWINMERE_APPSTREAM_RELEASES
               "    <release version=\"${release}\" date=\"${date}\"/>\n")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" TWINMERE_APPSTREAM_RELEASES "${TWINMERE_APPSTREAM_RELEASES}")
if(NOT twinmere_newest_release STREQUAL TWINMERE_RELEASE OR NOT TWINMERE_RELEASE_DATE)
    message(FATAL_ERROR "The newest entry of data/debian/changelog.in is release "
        "'${twinmere_newest_release}', but this is release ${TWINMERE_RELEASE} "
        "(CMakeLists.txt): add an entry for it, with its date.")
endif()

# Files made from the templates in data/, and copies compressed for Debian
# (gzip -9n: best compression, no name or time stamp inside).
configure_file(${twinmere_changelog} ${twinmere_generated}/changelog @ONLY)
configure_file(${twinmere_data}/debian/copyright.in ${twinmere_generated}/copyright @ONLY)
configure_file(${twinmere_data}/twinmere.metainfo.xml.in
               ${twinmere_generated}/${TWINMERE_APP_ID}.metainfo.xml @ONLY)
set(twinmere_manual_pages twinmere.1 twinmere-cli.1)
foreach(page IN LISTS twinmere_manual_pages)
    configure_file(${twinmere_data}/man/${page}.in ${twinmere_generated}/${page} @ONLY)
endforeach()
set(twinmere_compressed)
foreach(file IN ITEMS changelog ${twinmere_manual_pages})
    add_custom_command(OUTPUT ${twinmere_generated}/${file}.gz
        COMMAND ${TWINMERE_GZIP} -9nkf ${file}
        DEPENDS ${twinmere_generated}/${file}
        WORKING_DIRECTORY ${twinmere_generated}
        COMMENT "Compressing ${file}"
        VERBATIM)
    list(APPEND twinmere_compressed ${twinmere_generated}/${file}.gz)
endforeach()
add_custom_target(twinmere_compressed_docs ALL DEPENDS ${twinmere_compressed})

# The sizes AppIcon() paints; twinmere-artwork writes one file per size and
# the scalable SVG.
set(TWINMERE_ICON_SIZES 16 24 32 48 64 128 256)
set(TWINMERE_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(twinmere_icon_files ${TWINMERE_ICON_DIR}/scalable/apps/twinmere.svg)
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
install(FILES ${TWINMERE_ICON_DIR}/scalable/apps/twinmere.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The desktop file is named by the application's id, as AppStream asks.
install(FILES ${twinmere_data}/twinmere.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${TWINMERE_APP_ID}.desktop)
install(FILES ${twinmere_generated}/${TWINMERE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(page IN LISTS twinmere_manual_pages)
    install(FILES ${twinmere_generated}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# Where bash-completion, zsh and fish look for completions shipped by packages.
install(FILES ${twinmere_data}/completion/twinmere-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME twinmere-cli)
install(FILES ${twinmere_data}/completion/_twinmere-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${twinmere_data}/completion/twinmere-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md
              ${twinmere_generated}/copyright
              ${twinmere_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twinmere)

# The Debian package: a native one, its version the release.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twinmere)
set(CPACK_PACKAGE_VENDOR Twinmere)
set(CPACK_PACKAGE_VERSION ${TWINMERE_RELEASE})
set(CPACK_PACKAGE_CONTACT ${TWINMERE_MAIL_ADDRESS})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TWINMERE_WEB_ADDRESS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep pairs of folders alike, with a preview and backups")
# Lines of at most 80 characters, as the Description field wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Twinmere keeps a list of profiles, each a source folder, a target folder"
    "and a mode: Backup (make the target a mirror of the source), Synchronize"
    "(copy what is new in either folder to the other) or Customize (one way,"
    "with your own rules). It compares the ticked profiles, shows every planned"
    "action in one checklist to untick from, saves what it deletes or"
    "overwrites into a backup folder first, and logs each run."
    "."
    "twinmere-cli plans and runs the same profiles without windows, for scripts"
    "and cron: plans as text or JSON, excludes, counts and bytes, exit statuses"
    "that tell what happened, and undo of the last run.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TWINMERE_PACKAGE_MAINTAINER})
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

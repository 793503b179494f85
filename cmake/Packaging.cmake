# SPDX-License-Identifier: GPL-3.0-or-later
# What an installed Twinmere needs besides its two programs (which their own
# folders install): the menu entry and its AppStream metadata, the
# application icon (painted at build time by twinmere-artwork, in pixel sizes
# and as SVG), the manual pages, shell completion and the documentation. Then
# the two Debian packages of one build, made with `cpack -G DEB` in the build
# folder: twinmere-cli (component "cli": the command line, which needs only
# QtCore) and twinmere (component "gui": the windows, which depend on it).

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
# The AppStream screenshots: data/screenshots/*.png, published under the web
# address's screenshots/ (scripts/package-test.sh takes them again from the
# installed program); their sizes are read from the files' PNG headers.
string(REGEX REPLACE "/+$" "" TWINMERE_WEB_ADDRESS_SLASH "${TWINMERE_WEB_ADDRESS}")
string(APPEND TWINMERE_WEB_ADDRESS_SLASH "/")
foreach(shot IN ITEMS main-window:MAIN preview:PREVIEW)
    string(REPLACE ":" ";" shot ${shot})
    list(GET shot 0 file)
    list(GET shot 1 name)
    set(png ${twinmere_data}/screenshots/${file}.png)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
    file(READ ${png} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR TWINMERE_SHOT_${name}_WIDTH "0x${width}")
    math(EXPR TWINMERE_SHOT_${name}_HEIGHT "0x${height}")
endforeach()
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

# The windows' files (component gui, package twinmere).
foreach(size IN LISTS TWINMERE_ICON_SIZES)
    install(FILES ${TWINMERE_ICON_DIR}/${size}x${size}/apps/twinmere.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT gui)
endforeach()
install(FILES ${TWINMERE_ICON_DIR}/scalable/apps/twinmere.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
# The desktop file is named by the application's id, as AppStream asks.
install(FILES ${twinmere_data}/twinmere.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${TWINMERE_APP_ID}.desktop COMPONENT gui)
install(FILES ${twinmere_generated}/${TWINMERE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT gui)
install(FILES ${twinmere_generated}/twinmere.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT gui)

# The command line's files (component cli, package twinmere-cli).
install(FILES ${twinmere_generated}/twinmere-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT cli)
# Where bash-completion, zsh and fish look for completions shipped by packages.
install(FILES ${twinmere_data}/completion/twinmere-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME twinmere-cli COMPONENT cli)
install(FILES ${twinmere_data}/completion/_twinmere-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)
install(FILES ${twinmere_data}/completion/twinmere-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT cli)

# Each package has its documentation folder, with the copyright file and the
# changelog Debian asks of every package.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md
              ${twinmere_generated}/copyright
              ${twinmere_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twinmere COMPONENT gui)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md
              ${twinmere_generated}/copyright
              ${twinmere_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twinmere-cli COMPONENT cli)

# The Debian packages: native ones, their version the release, two binary
# packages of one source.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twinmere)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli gui)
set(CPACK_DEBIAN_PACKAGE_SOURCE twinmere)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME twinmere-cli)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME twinmere)
set(CPACK_PACKAGE_VENDOR Twinmere)
set(CPACK_PACKAGE_VERSION ${TWINMERE_RELEASE})
set(CPACK_PACKAGE_CONTACT ${TWINMERE_MAIL_ADDRESS})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TWINMERE_WEB_ADDRESS})
# Each package's Description: its own summary line, then lines of at most 80
# characters, as the field wants them. (No CPACK_PACKAGE_DESCRIPTION_SUMMARY:
# CPack would put that one line before both.)
set(twinmere_modes
    "Twinmere keeps a list of profiles, each a source folder, a target folder"
    "and a mode: Backup (make the target a mirror of the source), Synchronize"
    "(copy what only one folder has to the other, one-way for changes) or"
    "Customize (one way, with your own rules).")
string(JOIN "\n" CPACK_DEBIAN_GUI_DESCRIPTION
    "keep pairs of folders alike, with a preview and backups"
    ${twinmere_modes}
    "."
    "This package holds the windows: they compare the ticked profiles, show"
    "every planned action in one checklist to untick from, save what a run"
    "deletes or overwrites into a backup folder first, and log each run.")
string(JOIN "\n" CPACK_DEBIAN_CLI_DESCRIPTION
    "plan and run Twinmere's folder pairs from scripts and cron"
    ${twinmere_modes}
    "."
    "This package holds twinmere-cli, which plans and runs the same profiles"
    "without windows: plans as text or JSON, dry runs, excludes, a limit on"
    "deletions, counts and bytes, exit statuses that tell what happened, and"
    "undo of the last run. It needs no graphical libraries.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TWINMERE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION utils)
# The Qt libraries and the C++ runtime, read from each package's program; the
# X11 platform plugin comes with libqt6gui6. The windows run twinmere-cli's
# completion and share its manual, so they come with it, of the same build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "twinmere-cli (= ${TWINMERE_RELEASE})")
# Times New Roman and SimSun are asked for by name: these stand in for them.
# xdg-utils opens the log, the web page and the mail address.
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "fonts-liberation, fonts-wqy-microhei, xdg-utils")
# System info starts whichever of these is installed.
set(CPACK_DEBIAN_GUI_PACKAGE_SUGGESTS "hardinfo | kinfocenter")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "twinmere")
include(CPack)

# Installing the game under a prefix: the binary, its content, a desktop entry with icons, the
# AppStream metadata and a man page; and a Debian package of all that through CPack.
#
#   cmake --install build/release --prefix /usr/local     (DESTDIR is honoured)
#   cpack --config build/release/CPackConfig.cmake         (rangeday_VERSION_ARCH.deb)

include(GNUInstallDirs)

set(RANGEDAY_APP_ID org.rangeday.RangeDay)
set(RANGEDAY_DATA_DIR ${CMAKE_INSTALL_DATADIR}/rangeday)

# The installed binary finds its content relative to its own folder, so the whole tree can be
# moved to another prefix (or unpacked from the package) and still run.
file(RELATIVE_PATH RANGEDAY_CONTENT_FROM_BIN
     /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${RANGEDAY_DATA_DIR})
target_compile_definitions(rangeday PRIVATE RANGEDAY_INSTALLED_CONTENT="${RANGEDAY_CONTENT_FROM_BIN}")

install(TARGETS rangeday RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY content/ DESTINATION ${RANGEDAY_DATA_DIR})
install(FILES packaging/${RANGEDAY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${RANGEDAY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/rangeday.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The icon: the artwork itself for scalable themes, and PNGs rendered from it at build time in
# the sizes the hicolor theme looks in first.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${CMAKE_CURRENT_SOURCE_DIR}/content/art/logo.svg)
set(icon_pngs)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${RANGEDAY_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(rangeday_icons ALL DEPENDS ${icon_pngs})
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${RANGEDAY_APP_ID}.svg)

# The Debian package. Library dependencies come from the binary (dpkg-shlibdeps); the font is
# read at run time, so it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rangeday)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR "Range Day")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gun simulator: fire, reload and shake through an armoury")
set(CPACK_PACKAGE_CONTACT "Range Day developers <developers@rangeday.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)

# Installing like a Linux program: the programs in bin/, their catalogs and templates in
# share/plivota6/ (the program looks there when it runs as <prefix>/bin/plivota6), the desktop
# entry, the work-file MIME type and the icons in the desktop's folders; and a Debian package.
include(GNUInstallDirs)

set(PLIVOTA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/plivota6)

foreach(program plivota6 plivota6_launcher)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Whatever language catalogs the catalog folder holds.
file(GLOB plivota_catalogs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/resources/lang/*.lang)
if(plivota_catalogs)
  install(FILES ${plivota_catalogs} DESTINATION ${PLIVOTA_DATA_DIR})
endif()

# The edge-pick click (scripts/make-pick-sound), looked up as sound/pick.wav in the data folder.
install(FILES ${PROJECT_SOURCE_DIR}/app/sound/pick.wav DESTINATION ${PLIVOTA_DATA_DIR}/sound)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/app/templates/ DESTINATION ${PLIVOTA_DATA_DIR}/templates
        FILES_MATCHING PATTERN "*.zdk" PATTERN "*.obj")

set(desktop_dir ${PROJECT_SOURCE_DIR}/app/resources/desktop)
install(FILES ${desktop_dir}/plivota6.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/plivota-zdk.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${desktop_dir}/plivota6.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${desktop_dir}/plivota6_${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME plivota6.png)
endforeach()

# cpack -G DEB in the build tree makes plivota6_<version>_<arch>.deb, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plivota6)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGE_VENDOR "quenbysoft")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Paper-craft pattern designer: unfolds 3D models into printable patterns")
set(CPACK_PACKAGE_CONTACT "quenbysoft <packages@quenbysoft.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The shared libraries the programs link are found by dpkg-shlibdeps; these are loaded at run
# time: Mesa's drivers (the software renderer among them), the X11 platform plugin and the
# fonts of the quick-start guides (the Japanese one's font is large, hence only recommended).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri, libqt6gui6 (>= 6.4), fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-translations-l10n, fonts-noto-cjk, shared-mime-info, desktop-file-utils")
include(CPack)

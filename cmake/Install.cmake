# Installing like a Linux program: the programs in bin/, their catalogs and templates in
# share/plivota6/ (the program looks there when it runs as <prefix>/bin/plivota6), the desktop
# entry, the AppStream metadata, the work-file MIME type and the icons in the desktop's folders,
# the manual pages, the copyright and changelog; and a Debian package (scripts/package).
include(GNUInstallDirs)

set(PLIVOTA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/plivota6)
set(PLIVOTA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/plivota6)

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

# The tables names in legacy code pages are judged by (made from Debian's Hunspell dictionaries at
# build time), looked up in the data folder.
if(PLIVOTA_NAME_TABLES)
  install(FILES ${PLIVOTA_NAME_TABLES} DESTINATION ${PLIVOTA_DATA_DIR})
endif()

# The edge-pick click (scripts/make-pick-sound), looked up as sound/pick.wav in the data folder.
install(FILES ${PROJECT_SOURCE_DIR}/app/sound/pick.wav DESTINATION ${PLIVOTA_DATA_DIR}/sound)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/app/templates/ DESTINATION ${PLIVOTA_DATA_DIR}/templates
        FILES_MATCHING PATTERN "*.zdk" PATTERN "*.obj")

set(desktop_dir ${PROJECT_SOURCE_DIR}/app/resources/desktop)
install(FILES ${desktop_dir}/plivota6.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/com.quenbysoft.plivota6.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop_dir}/plivota-zdk.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${desktop_dir}/plivota6.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${desktop_dir}/application-x-plivota-zdk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
foreach(size 48 256)
  install(FILES ${desktop_dir}/plivota6_${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME plivota6.png)
endforeach()

# Manual pages and the changelog, compressed as Debian wants them (gzip -9, no name or time
# stamp inside); built with the programs so that an install after building them finds them.
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(compressed_docs)
foreach(doc plivota6.1 plivota6_launcher.1 changelog)
  set(gz ${PROJECT_BINARY_DIR}/packaging/${doc}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${packaging_dir}/${doc} > ${gz}
    DEPENDS ${packaging_dir}/${doc} VERBATIM)
  list(APPEND compressed_docs ${gz})
endforeach()
add_custom_target(plivota_docs ALL DEPENDS ${compressed_docs})
foreach(program plivota6 plivota6_launcher)
  if(TARGET ${program})
    add_dependencies(${program} plivota_docs)
  endif()
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/packaging/plivota6.1.gz ${PROJECT_BINARY_DIR}/packaging/plivota6_launcher.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_dir}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${PLIVOTA_DOC_DIR})

# A plain install (`cmake --install build/release --prefix ~/.local`) makes the desktop see the
# work-file type and the desktop entry at once. A staged install (DESTDIR, or cpack's package
# tree) leaves that to the system's own triggers.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "" AND NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
    find_program(plivota_update_mime update-mime-database)
    find_program(plivota_update_desktop update-desktop-database)
    if(plivota_update_mime)
      message(STATUS "Updating the MIME database in ${CMAKE_INSTALL_PREFIX}/share/mime")
      execute_process(COMMAND ${plivota_update_mime} ${CMAKE_INSTALL_PREFIX}/share/mime)
    else()
      message(STATUS "update-mime-database not found: run it on ${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(plivota_update_desktop)
      execute_process(COMMAND ${plivota_update_desktop} ${CMAKE_INSTALL_PREFIX}/share/applications)
    endif()
  endif()
]])

# cpack in the build tree makes plivota6_<version>_<arch>.deb, installed under /usr
# (scripts/package builds it with Debian's hardening flags and checks it with lintian).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plivota6)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGE_VENDOR "quenbysoft")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "paper-craft pattern designer for 3D models")
# The extended description, wrapped as Debian's control files want it.
set(CPACK_PACKAGE_DESCRIPTION "Plivota Doderore loads a 3D polygon model (OBJ, STL, COLLADA, KML/KMZ,
glTF, Metasequoia, LightWave, 3DS, DXF), unfolds its surface into flat parts
with glue flaps and mountain and valley fold lines, and lays the parts out on
printable sheets. The pattern is refined in a 2D view beside the 3D view, then
printed or exported as PDF, SVG, DXF, EPS, EMF or raster images, with
registration marks for cutting plotters.

The package holds the designer (plivota6), the launcher that registers the
work-file type and asks for the interface language (plivota6_launcher), the
quick-start guides and the catalogs of six interface languages besides
English.")
set(CPACK_PACKAGE_CONTACT "quenbysoft <packages@quenbysoft.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quenbysoft.com/plivota_doderore/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Stripped programs and no debug package.
set(CPACK_STRIP_FILES TRUE)
# The shared libraries the programs link are found by dpkg-shlibdeps; these are loaded at run
# time: Mesa's drivers (the software renderer among them) and the fonts. Japanese and Chinese
# need a CJK font: the small WenQuanYi Micro Hei (5 MB) and IPA Gothic (Japanese shapes), whose
# TrueType outlines PDF files embed (Noto CJK's outlines are CFF, which the PDF writer cannot
# embed); Noto CJK (90 MB), whose Japanese face the quick-start guide names, is recommended for
# the screen. Qt's own dialogs and standard buttons (Yes/No, OK/Cancel) speak the interface
# language only with Qt's translations (1.6 MB), so the translated program depends on them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libgl1-mesa-dri, fonts-dejavu-core, fonts-wqy-microhei, fonts-ipafont-gothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-image-formats-plugins, fonts-noto-cjk, shared-mime-info, desktop-file-utils")
include(CPack)

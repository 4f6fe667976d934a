# What `cmake --install` and the packages put where: the two programs in bin, and on Linux the
# desktop entry and the icon (scalable, plus with SC_PNG_ICON a 256 px PNG rendered from it at build
# time; off by default because the sanitizer builds would run the renderer instrumented).
# `scripts/package-deb.sh` turns this into a Debian package with CPack.
include(GNUInstallDirs)

install(TARGETS square-counter-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(SC_BUILD_GUI)
  install(TARGETS square-counter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(SC_BUILD_GUI AND UNIX AND NOT APPLE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/square-counter.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/square-counter.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  option(SC_PNG_ICON "Render and install a 256 px PNG of the icon (needs libvips' SVG loader)" OFF)
  if(SC_PNG_ICON AND NOT CMAKE_CROSSCOMPILING)
    add_executable(render_icon ${PROJECT_SOURCE_DIR}/packaging/render_icon.cpp)
    target_link_libraries(render_icon PRIVATE PkgConfig::VIPS)
    set(SC_PNG_ICON_FILE ${CMAKE_BINARY_DIR}/icons/256x256/square-counter.png)
    add_custom_command(
      OUTPUT ${SC_PNG_ICON_FILE}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/256x256
      COMMAND render_icon ${PROJECT_SOURCE_DIR}/packaging/square-counter.svg ${SC_PNG_ICON_FILE} 256
      DEPENDS render_icon ${PROJECT_SOURCE_DIR}/packaging/square-counter.svg
      COMMENT "Rendering the 256 px icon")
    add_custom_target(sc_png_icon ALL DEPENDS ${SC_PNG_ICON_FILE})
    install(FILES ${SC_PNG_ICON_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
  endif()
endif()

# ---- Debian package (cpack -G DEB). Library dependencies come from dpkg-shlibdeps (dpkg-dev);
# the Qt platform plugins, Qt's own Japanese texts and a Japanese font are not linked, so they are
# named here.
set(CPACK_PACKAGE_NAME square-counter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Square Counter developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Counts small gray, red and pink squares in images")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool (Qt window in Japanese) and a command-line program that count small gray, red and\n\
pink squares, filled or outlined, in one image or in every image of a folder tree, and write an\n\
annotated copy of each image and one CSV table of the counts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Square Counter developers <dev@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(SC_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk")
endif()
include(CPack)

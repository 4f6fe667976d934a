# What `cmake --install` and the packages put where: the two programs in bin, and on Linux the
# desktop entry and the icon (scalable, plus with SC_PNG_ICON a 256 px PNG rendered from it at build
# time; off by default because the sanitizer builds would run the renderer instrumented).
# `scripts/package-deb.sh` turns this into a Debian package with CPack.
include(GNUInstallDirs)

# ---- Windows and macOS: the libraries a program needs beside it, so that the installed folder
# starts outside the build shell (Linux packages name them as dependencies instead). On Windows the
# DLLs the programs link (libvips, glib and the rest, found beside the libraries CMake linked and on
# the PATH) go beside the programs, and windeployqt adds Qt's DLLs, the platform plugin and Qt's
# translations (translations/qt_ja.qm, which the window loads); on macOS the window is an app bundle
# and macdeployqt puts Qt and libvips into it. The window's part needs Qt 6.3 or later
# (qt_generate_deploy_app_script). With SC_DEPLOY=OFF an install holds the programs alone.
if(WIN32 OR APPLE)
  option(SC_DEPLOY "Put the libraries the programs need beside them on install (windeployqt, macdeployqt)" ON)
endif()
set(SC_RUNTIME_DEPENDENCIES)
if(WIN32 AND SC_DEPLOY AND NOT CMAKE_CROSSCOMPILING)
  set(SC_RUNTIME_DEPENDENCIES RUNTIME_DEPENDENCY_SET sc_runtime_dlls)
endif()
if(APPLE AND SC_BUILD_GUI)
  set_target_properties(square-counter PROPERTIES MACOSX_BUNDLE ON)
endif()

install(TARGETS square-counter-cli ${SC_RUNTIME_DEPENDENCIES} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(SC_BUILD_GUI)
  install(TARGETS square-counter ${SC_RUNTIME_DEPENDENCIES} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          BUNDLE DESTINATION .)
endif()

if(SC_RUNTIME_DEPENDENCIES)
  # A package manager's DLLs lie in the bin folder beside its lib folder (vcpkg, MSYS2).
  set(SC_DLL_FOLDERS $ENV{PATH})
  foreach(folder ${VIPS_LIBRARY_DIRS})
    list(APPEND SC_DLL_FOLDERS ${folder} ${folder}/../bin)
  endforeach()
  # The system's own DLLs stay where they are: every Windows has them.
  install(RUNTIME_DEPENDENCY_SET sc_runtime_dlls
          PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
          POST_EXCLUDE_REGEXES "[Ss]ystem32/" "^[A-Za-z]:/[Ww][Ii][Nn][Dd][Oo][Ww][Ss]/"
          DIRECTORIES ${SC_DLL_FOLDERS}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(SC_BUILD_GUI AND SC_DEPLOY AND (WIN32 OR APPLE))
  if(COMMAND qt_generate_deploy_app_script)
    qt_generate_deploy_app_script(TARGET square-counter OUTPUT_SCRIPT SC_DEPLOY_SCRIPT NO_UNSUPPORTED_PLATFORM_ERROR)
    install(SCRIPT ${SC_DEPLOY_SCRIPT})
  else()
    message(WARNING "Qt ${Qt6_VERSION} has no qt_generate_deploy_app_script (Qt 6.3+): run windeployqt or "
                    "macdeployqt on the installed window yourself (README)")
  endif()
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

# ---- What a Debian package holds besides the programs: the copyright file, the changelog, the
# manual pages and lintian's overrides (packaging/linux/lintian-overrides says why). The last two are made by the target sc_package_files (scripts/package-deb.sh builds
# it; the pages come from the built programs), so their rules are OPTIONAL: a plain install has none.
if(UNIX AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING)
  set(SC_DEB_VERSION ${PROJECT_VERSION}-1)
  set(SC_PACKAGE_FILES_DIR ${CMAKE_BINARY_DIR}/package-files)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog ${SC_PACKAGE_FILES_DIR}/changelog @ONLY)
  set(SC_PACKAGE_FILES ${SC_PACKAGE_FILES_DIR}/square-counter-cli.1.gz ${SC_PACKAGE_FILES_DIR}/changelog.Debian.gz)
  if(SC_BUILD_GUI)
    list(APPEND SC_PACKAGE_FILES ${SC_PACKAGE_FILES_DIR}/square-counter.1.gz)
  endif()
  add_custom_command(
    OUTPUT ${SC_PACKAGE_FILES}
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/linux/make-package-docs.sh $<TARGET_FILE:square-counter-cli>
            ${SC_PACKAGE_FILES_DIR}/changelog ${SC_PACKAGE_FILES_DIR}
    DEPENDS square-counter-cli ${PROJECT_SOURCE_DIR}/packaging/linux/make-package-docs.sh
            ${SC_PACKAGE_FILES_DIR}/changelog
    COMMENT "Writing the manual pages and the changelog of the package"
    VERBATIM)
  add_custom_target(sc_package_files DEPENDS ${SC_PACKAGE_FILES})

  set(SC_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/square-counter)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright DESTINATION ${SC_PACKAGE_DOC_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME square-counter)
  install(FILES ${SC_PACKAGE_FILES_DIR}/changelog.Debian.gz DESTINATION ${SC_PACKAGE_DOC_DIR} OPTIONAL)
  install(FILES ${SC_PACKAGE_FILES_DIR}/square-counter-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
  if(SC_BUILD_GUI)
    install(FILES ${SC_PACKAGE_FILES_DIR}/square-counter.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
  endif()
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
endif()

# ---- Debian package (cpack -G DEB). Library dependencies come from dpkg-shlibdeps (dpkg-dev);
# the Qt platform plugins, Qt's own Japanese texts and a Japanese font are not linked, so they are
# named here.
set(CPACK_PACKAGE_NAME square-counter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Square Counter developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Counts small gray, red and pink squares in images")
# The long description's lines stay within 80 columns (Debian's control file wraps nothing).
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool (Qt window in Japanese) and a command-line program that\n\
count small gray, red and pink squares, filled or outlined, in one image\n\
or in every image of a folder tree, and write an annotated copy of each\n\
image and one CSV table of the counts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Square Counter maintainers <square-counter@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(SC_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk")
endif()
include(CPack)

# The Debian package: `make package` (cpack -G DEB in the build folder). It installs
# the executable that records the Debian package kind, the example project, the icons
# in the hicolor theme, the desktop entry and the two project file types.
include(GNUInstallDirs)

install(PROGRAMS "$<TARGET_FILE:orvane-deb>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME orvane)
install(FILES ${ORVANE_EXAMPLE_AUDIO} DESTINATION "${CMAKE_INSTALL_DATADIR}/orvane/example-project")
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES "${CMAKE_SOURCE_DIR}/icons/${file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
    RENAME com.quillmere.orvane.png)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/packaging/com.quillmere.orvane.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/com.quillmere.orvane.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Quillmere)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live theater sound-cue operation player.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillmere")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web view's web processes run in a sandbox that these two tools build.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# The media plugins decode the audio formats the library imports.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
set(CPACK_PACKAGE_DESCRIPTION "Orvane runs the sound of a live show: import a folder of audio files, build an \
ordered cue list with trims, loops, fades and effects, and fire the cues from the keyboard during the performance.")
include(CPack)

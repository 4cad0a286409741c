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
# Needed for the program to work at all: the sandbox the web view's web processes run in,
# and the media plugins the page decodes and plays through. Base decodes Ogg (Vorbis, Opus);
# good decodes WAV, MP3 and FLAC and holds the audio sinks, PulseAudio's among them (Debian's
# gstreamer1.0-pulseaudio is a transitional package for it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# Needed in all but unusual installs: the AAC decoder of M4A and AAC files (libav's, or
# faad in bad), AIFF (bad), and a sound server the web view's streams reach through the
# PulseAudio sink and whose output devices the program lists and moves them between.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, gstreamer1.0-plugins-bad, pulseaudio | pipewire-pulse")
set(CPACK_PACKAGE_DESCRIPTION "Orvane runs the sound of a live show: import a folder of audio files, build an \
ordered cue list with trims, loops, fades and effects, and fire the cues from the keyboard during the performance.")
include(CPack)

# make deb: the Debian package, made by CPack's DEB generator from the install rules of Install.cmake with the
# prefix /usr, so that the package holds exactly what make install installs. Its libraries come from the
# program itself (dpkg-shlibdeps); the sound server is only recommended, as the program runs without one.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voltrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Voltrix developers <voltrix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio measurement tool: oscilloscope, octave bands, tone generator")
set(CPACK_PACKAGE_DESCRIPTION
"Voltrix shows the signal at the line input or microphone as a live
oscilloscope trace, splits it into nine octave bands from 63 Hz to 16 kHz,
and plays a sine tone (set by slider, typed in, or swept up the audio range)
or white noise through the speakers: for checking a sound card, a cable, a
microphone, a speaker or a room at the desk.

It records and plays through the sound server, PulseAudio or PipeWire
(pipewire-pulse).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # voltrix_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VOLTRIX_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# CPack installs with this prefix into its staging folder, so the menu entry names /usr/bin/voltrix.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# cpack builds the "preinstall" target before it installs, which by default is the whole build: the program,
# every test and benchmark. make install and make deb build first themselves, and the package test packs the
# program already built, so installing and packing build nothing more. (cmake --build's install and package
# targets then do not build either: build first.)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)

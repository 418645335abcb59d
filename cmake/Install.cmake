# make install: where each installed file goes, after the freedesktop conventions.
#
#   bin/voltrix                                   the launcher: runs the program in $XDG_CONFIG_HOME/voltrix
#   libexec/voltrix                               the program itself; started directly it keeps the current folder
#   share/voltrix/Voltrix.MSG                     the message texts; the program looks there after its own folder
#   share/applications/voltrix.desktop            the menu entry, which starts the launcher
#   share/icons/hicolor/{48x48,256x256}/apps/voltrix.png
#
# The prefix is CMAKE_INSTALL_PREFIX, or --prefix of cmake --install; DESTDIR stages the whole tree elsewhere.
include(GNUInstallDirs)

install(TARGETS voltrix RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/Voltrix.MSG DESTINATION ${CMAKE_INSTALL_DATADIR}/voltrix)

# The program finds its message file at ../share/voltrix from its own folder; other folder choices would hide it.
file(RELATIVE_PATH VOLTRIX_MSG_FROM_EXE ${CMAKE_INSTALL_FULL_LIBEXECDIR} ${CMAKE_INSTALL_FULL_DATADIR}/voltrix)
if(NOT VOLTRIX_MSG_FROM_EXE STREQUAL "../share/voltrix")
  message(WARNING "The installed program looks for Voltrix.MSG in ../share/voltrix beside its folder, "
                  "but CMAKE_INSTALL_LIBEXECDIR and CMAKE_INSTALL_DATADIR put it at ${VOLTRIX_MSG_FROM_EXE}.")
endif()

# The launcher finds the program relative to itself, so a staged (DESTDIR) or moved tree runs as well.
file(RELATIVE_PATH VOLTRIX_EXE_FROM_LAUNCHER ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/voltrix)
configure_file(${PROJECT_SOURCE_DIR}/tools/voltrix ${CMAKE_BINARY_DIR}/install/voltrix @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/voltrix DESTINATION ${CMAKE_INSTALL_BINDIR})

# The menu entry names the launcher by its full path, which --prefix may change at install time: it is written
# then, from the prefix the installation actually uses.
set(VOLTRIX_DESKTOP_IN ${PROJECT_SOURCE_DIR}/resources/voltrix.desktop)
set(VOLTRIX_DESKTOP_OUT ${CMAKE_BINARY_DIR}/install/voltrix.desktop)
install(CODE "
  set(VOLTRIX_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/voltrix\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(VOLTRIX_LAUNCHER \"${CMAKE_INSTALL_BINDIR}/voltrix\")
  endif()
  configure_file(\"${VOLTRIX_DESKTOP_IN}\" \"${VOLTRIX_DESKTOP_OUT}\" @ONLY)
")
install(FILES ${VOLTRIX_DESKTOP_OUT} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size 48 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/bitmaps/voltrix-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME voltrix.png)
endforeach()

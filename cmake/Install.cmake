# make install: where each installed file goes, after the freedesktop conventions.
#
#   bin/voltrix                                   the launcher: runs the program in $XDG_CONFIG_HOME/voltrix
#   libexec/voltrix                               the program itself; started directly it keeps the current folder
#   share/voltrix/Voltrix.MSG                     the message texts; the program looks there after its own folder
#   share/applications/voltrix.desktop            the menu entry, which starts the launcher
#   share/icons/hicolor/{48x48,256x256}/apps/voltrix.png
#   share/metainfo/org.example.voltrix.metainfo.xml  what software centres show: summary, description, pictures
#   share/man/man1/voltrix.1.gz                   the manual page, made from the program's --help and --version
#
# The version is project()'s alone. What a distribution's package adds of its own (its copyright file, its
# changelog) its packaging installs: debian/ does for Debian's.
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

# The software centres' description (AppStream), with the program's version and the date of its sources: the
# last commit's, or SOURCE_DATE_EPOCH's as reproducible builds set it, so that a rebuild gives the same files.
# VOLTRIX_HOMEPAGE is where the project and the pictures of docs/ are published.
set(VOLTRIX_HOMEPAGE "https://voltrix.example.org" CACHE STRING "The project's web site, with docs/ below it")
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE VOLTRIX_SOURCE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(VOLTRIX_SOURCE_EPOCH MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${VOLTRIX_SOURCE_EPOCH})
  endif()
endif()
string(TIMESTAMP VOLTRIX_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/resources/org.example.voltrix.metainfo.xml
               ${CMAKE_BINARY_DIR}/install/org.example.voltrix.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/org.example.voltrix.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page voltrix(1), made by help2man from the program's own --help and --version, so that the two
# cannot say different things, with the pages to see beside it from app/voltrix.h2m; compressed without a time stamp, as Debian ships manual pages. Its date is the
# sources' date above, so a rebuild gives the same page.
find_program(HELP2MAN help2man REQUIRED)
string(TIMESTAMP VOLTRIX_SOURCE_EPOCH_NOW "%s" UTC)
set(VOLTRIX_MANPAGE ${CMAKE_BINARY_DIR}/install/voltrix.1)
add_custom_command(
  OUTPUT ${VOLTRIX_MANPAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VOLTRIX_SOURCE_EPOCH_NOW}
          ${HELP2MAN} --no-info --section=1
                      "--name=audio measurement tool: oscilloscope, octave bands, tone generator"
                      --include=${PROJECT_SOURCE_DIR}/app/voltrix.h2m
                      --output=${VOLTRIX_MANPAGE} $<TARGET_FILE:voltrix>
  # help2man makes a section of the headings it knows (Options, Environment, Files) and a subsection of the
  # others; the keys and the exit status are sections of their own too, as readers of manual pages expect. The
  # copyright line ends where it ends in --version, before the licence.
  COMMAND sed -i -e "s/^\\.SS \"\\(.*\\):\"$/.SH \"\\U\\1\"/" -e "/^Copyright \\\\(co /a .br"
          ${VOLTRIX_MANPAGE}
  COMMAND gzip -9nf ${VOLTRIX_MANPAGE}
  DEPENDS voltrix ${PROJECT_SOURCE_DIR}/app/voltrix.h2m
  COMMENT "Writing the manual page voltrix(1) from voltrix --help"
  VERBATIM)
add_custom_target(voltrix_manpage ALL DEPENDS ${VOLTRIX_MANPAGE}.gz)
install(FILES ${VOLTRIX_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts in place, and the Debian package that CPack makes of it.
include(GNUInstallDirs)

# The package version follows the changelog's latest entry; both must agree.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog FQM_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT FQM_CHANGELOG_HEAD MATCHES "^fqm \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${FQM_CHANGELOG_HEAD}\", "
    "not an entry for version ${PROJECT_VERSION}")
endif()

# Man pages, the changelog and the README are installed compressed, without time stamps, as Debian
# wants them.
find_program(FQM_GZIP gzip REQUIRED)
set(FQM_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
set(FQM_COMPRESSED)
foreach(pair packaging/fqm.1:fqm.1.gz packaging/fqm-sim.1:fqm-sim.1.gz
    packaging/changelog:changelog.gz README.md:README.md.gz)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(
    OUTPUT ${FQM_PACKAGING_DIR}/${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FQM_PACKAGING_DIR}
    COMMAND ${FQM_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${FQM_PACKAGING_DIR}/${target}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND FQM_COMPRESSED ${FQM_PACKAGING_DIR}/${target})
endforeach()

# The icon for the desktop's icon theme, drawn at build time (cmake/icon.cmake).
set(FQM_ICONS)
foreach(size ${FQM_ICON_SIZES})
  list(APPEND FQM_ICONS ${PROJECT_BINARY_DIR}/icons/${size}x${size}/fqm.png)
  install(FILES ${PROJECT_BINARY_DIR}/icons/${size}x${size}/fqm.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(
  OUTPUT ${FQM_ICONS}
  COMMAND ${FQM_MAKE_ICON} ${PROJECT_BINARY_DIR}/icons ${FQM_ICON_SIZES}
  DEPENDS ${FQM_MAKE_ICON}
  COMMENT "Drawing the icon"
  VERBATIM)

add_custom_target(fqm_packaging_files ALL DEPENDS ${FQM_COMPRESSED} ${FQM_ICONS})

install(FILES ${FQM_PACKAGING_DIR}/fqm.1.gz ${FQM_PACKAGING_DIR}/fqm-sim.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/fqm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres list; its release is the changelog's.
file(READ ${PROJECT_SOURCE_DIR}/packaging/org.example.fqm.metainfo.xml FQM_METAINFO)
if(NOT FQM_METAINFO MATCHES "<release version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/org.example.fqm.metainfo.xml has no release ${PROJECT_VERSION}")
endif()
install(FILES packaging/org.example.fqm.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/copyright tools/fonts-notice.txt ${FQM_PACKAGING_DIR}/changelog.gz
  ${FQM_PACKAGING_DIR}/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Documentation only: an example udev rule for a low latency timer, not an active rule.
install(FILES packaging/99-fqm-serial-latency.rules DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME fqm)

# A stripped install (the package) also drops the compiler's notes, as Debian's own tools do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program fqm fqm-sim)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\")
      endif()
    endforeach()
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fqm)
set(CPACK_PACKAGE_CONTACT "fqm developers <developers@fqm.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drive a serial scalar network tester: live sweep in dB")
set(CPACK_PACKAGE_DESCRIPTION "fqm drives a scalar network tester attached to a serial port: a
DDS signal generator tuned by a 32-bit word and a level detector that answers
each measurement with one byte. It sweeps 200 points and draws a live dB trace
of a filter or amplifier on a 640 x 480, 16-colour screen, reads and steps the
level at a spot frequency, calibrates the level scale against an open input
and a through connection, shows the trace maximum with its 6 dB bandwidth and
saves traces as text files.

A built-in simulated tester lets it run without hardware; the fqm-sim program
plays the tester on a pseudo-terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  # The package is of the target's architecture (CPack would take the build machine's), and
  # its dependencies are found in the target's root: its libraries and its package database
  # (tools/cross-root.sh), through a dpkg-shlibdeps run with that database.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${FQM_DEB_ARCHITECTURE})
  # The root by its real path, as its database names the files.
  file(REAL_PATH ${CMAKE_SYSROOT} FQM_ROOT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${FQM_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  set(FQM_SHLIBDEPS ${PROJECT_BINARY_DIR}/host/dpkg-shlibdeps)
  file(WRITE ${FQM_SHLIBDEPS} "#!/bin/sh\nDEB_HOST_ARCH=${FQM_DEB_ARCHITECTURE} exec dpkg-shlibdeps \
--admindir=${FQM_ROOT}/var/lib/dpkg \"\$@\"\n")
  file(CHMOD ${FQM_SHLIBDEPS} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(FQM_CPACK_CROSS ${PROJECT_BINARY_DIR}/host/cpack-cross.cmake)
  file(WRITE ${FQM_CPACK_CROSS} "set(SHLIBDEPS_EXECUTABLE ${FQM_SHLIBDEPS})\n")
  set(CPACK_PROJECT_CONFIG_FILE ${FQM_CPACK_CROSS})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)

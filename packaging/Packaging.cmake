# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and the Debian package: the window, the command-line reader,
# the simulated instrument, the window's menu entry and icon, the man pages,
# the scheduled reading's systemd units (installed disabled) and the documents.
include(GNUInstallDirs)

# Packaging needs only the three programs, not the test suite that "all" builds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS mirat-modbus mirat-read mirat-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/mirat-modbus.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/mirat-modbus.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian keeps man pages and changelogs compressed, with no time stamp inside
# (gzip -n), so that two builds of one source give the same package.
set(packaging_gz_dir ${PROJECT_BINARY_DIR}/packaging-gz)
file(MAKE_DIRECTORY ${packaging_gz_dir})
function(mirat_gzip source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()
foreach(page mirat-modbus mirat-read mirat-sim)
  mirat_gzip(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 ${packaging_gz_dir}/${page}.1.gz)
  install(FILES ${packaging_gz_dir}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
mirat_gzip(${PROJECT_SOURCE_DIR}/packaging/doc/changelog ${packaging_gz_dir}/changelog.gz)

set(mirat_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/mirat-modbus)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/doc/copyright
  ${packaging_gz_dir}/changelog.gz DESTINATION ${mirat_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/doc/mirat-read.conf DESTINATION ${mirat_doc_dir}/examples)
# Scheduled rounds: mirat-read@NAME reads /etc/mirat/NAME.conf; nothing is enabled on install.
# The service runs the reader where it is installed, which only the install
# knows (cmake --install --prefix P, or /usr in the package): it is made then.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/mirat-read@.timer DESTINATION lib/systemd/system)
install(CODE "
  set(MIRAT_BIN_DIR \"${CMAKE_INSTALL_BINDIR}\")
  set(MIRAT_DOC_DIR \"${mirat_doc_dir}\")
  cmake_path(ABSOLUTE_PATH MIRAT_BIN_DIR BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE)
  cmake_path(ABSOLUTE_PATH MIRAT_DOC_DIR BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE)
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/systemd/mirat-read@.service.in\"
    \"${PROJECT_BINARY_DIR}/packaging-units/mirat-read@.service\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
    FILES \"${PROJECT_BINARY_DIR}/packaging-units/mirat-read@.service\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirat-modbus)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "mirat-modbus")
set(CPACK_PACKAGE_CONTACT "mirat-modbus maintainers <maintainers@users.noreply.c-seed-76286c94.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Modbus client for MIRAT flow meters: window, command-line reader, simulator")
# The long description under the summary line; CPack indents each line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "mirat-modbus talks to MIRAT flow meters over RS-485 (Modbus RTU, optionally
through a dial-up AT modem) or Modbus TCP. It reads their current data,
hourly, daily and monthly archives (as tab-separated reports), clock,
configuration and communication parameters.

The package holds the window (mirat-modbus); the command-line reader for
scripts and schedulers (mirat-read), which reads whole fleets of meters at
once and splits them over several hosts, with a systemd template service and
timer for scheduled rounds, installed disabled; and a simulated instrument for
tests and demonstrations (mirat-sim).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON) # debug info stays in the build tree
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Named by hand rather than by dpkg-shlibdeps: the window also needs the
# platform plugins, and the store its Qt SQL drivers, which no binary links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, libqt6core6 (>= 6.4), libqt6network6 (>= 6.4), libqt6serialport6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6charts6 (>= 6.4), qt6-qpa-plugins (>= 6.4), libqt6sql6 (>= 6.4), libqt6sql6-sqlite (>= 6.4), libqt6sql6-psql (>= 6.4), qt6-translations-l10n (>= 6.4)")
include(CPack)

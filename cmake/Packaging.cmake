# What `cmake --install` puts where (GNUInstallDirs), and the Debian
# package `cpack -G DEB` makes of the same tree. Only the three programs are
# installed, never a test, and no program is named `install`.

install(TARGETS vorplund vorplund-install lockout RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The man pages get the version of this build in their title line, so a new
# version in project() reaches them too; the sources stay pages that man
# shows as they stand.
set(vpl_man_pages "")
foreach(page vorplund vorplund-install lockout)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "\"vorplund [0-9.]+\"" "\"vorplund ${PROJECT_VERSION}\"" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/man/${page}.1 "${text}")
  list(APPEND vpl_man_pages ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()

# Compressed as Debian ships them: gzip -9 without a name or time stamp, so
# the same sources give the same bytes.
function(vpl_gzip source target)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()
foreach(page vorplund vorplund-install lockout)
  vpl_gzip(${CMAKE_BINARY_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
set(vpl_changelog ${PROJECT_SOURCE_DIR}/docs/debian/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vpl_changelog})
configure_file(${vpl_changelog} ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
vpl_gzip(${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)

install(FILES ${vpl_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/VORPLUND.doc docs/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples USE_SOURCE_PERMISSIONS)
# The sample BBS directory, to be copied before a first run (a run changes it).
install(DIRECTORY demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vorplund/demo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorplund)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "message credits for BBS callers, and the lock-out database tool")
# Lines of at most 80 characters, as a package description must have; the
# summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "vorplund runs in a BBS directory after a caller logs off: it counts the
caller's messages in the callers log, asks the lock-out database whether
the caller is barred, adds credits to the caller's balance in the user file
and can leave a statistics screen. vorplund-install installs it with its
colours, and lockout keeps the lock-out database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vorplund maintainers <vorplund-maintainers@users.noreply.example.org>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's programs carry no symbol table: the tests check the
# installed tree's, and .ci/package that the package's are those stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The dependencies are computed from the programs (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# What `cmake --install` puts where, and the Debian package CPack makes from it.
# Included at the end of the top-level CMakeLists.txt, once every program target exists.
#
#   bin/                      every program that is built
#   share/man/man1/NAME.1.gz  the manual page man/NAME.1 of each of them, compressed, with
#                             the paths of this prefix's documentation (ManualPage.cmake)
#   share/doc/marlova/        README.md and a sample PRINTER.CFG
#
# The Debian package adds to share/doc/marlova what Debian asks for (DebianDocs.cmake).
# The tests, benchmarks and static libraries are not installed.

include(GNUInstallDirs)

set(MARLOVA_PROGRAMS marlova marlconv marltool marlprint)
set(MARLOVA_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/marlova)

find_program(MARLOVA_GZIP gzip REQUIRED)
# The pages are written into the build folder when they are installed, for the prefix
# installed to: the one given to `cmake --install --prefix`, or /usr for the Debian package.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/ManualPage.cmake\")")
foreach(program ${MARLOVA_PROGRAMS})
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${CMAKE_SOURCE_DIR}/man/${program}.1)
  if(EXISTS ${page})
    set(packed ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    install(CODE "marlova_write_installed_page(\"${page}\" \"${packed}\" \"${MARLOVA_DOCDIR}\"
      \"${MARLOVA_GZIP}\")")
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/PRINTER.CFG
  DESTINATION ${MARLOVA_DOCDIR})

# cpack -G DEB in the build folder: marlova_<version>_<arch>.deb, installing under /usr.
set(CPACK_PACKAGE_NAME marlova)
set(CPACK_PACKAGE_VENDOR "Marlova")
set(CPACK_PACKAGE_CONTACT "Marlova developers <marlova@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of home video tapes for text terminals")
set(CPACK_PACKAGE_DESCRIPTION
  "Marlova keeps a catalogue of home video tapes and of the programs recorded on
them, in an 80x25 text terminal. Groups of tapes are kept in files of their
own; tapes and programs are added, changed, selected and deleted in
data-entry forms and picked from scrolling lists, and the library is printed
as a report in tape order or in title order and as tape labels.

The package holds marlova, the catalogue program, marlconv, which brings a
group's files to the form marlova expects, and the other programs built with
them, with their manual pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Once the files are staged: the copyright, the changelog and compressed documentation.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)
set(CPACK_MARLOVA_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_MARLOVA_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_MARLOVA_DOCDIR ${MARLOVA_DOCDIR})
set(CPACK_MARLOVA_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_MARLOVA_GZIP ${MARLOVA_GZIP})
include(CPack)

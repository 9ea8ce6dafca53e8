# What `cmake --install` puts where, and the Debian package CPack makes from it.
# Included at the end of the top-level CMakeLists.txt, once every program target exists.
#
#   bin/                      every program that is built
#   share/man/man1/NAME.1.gz  the manual page man/NAME.1 of each of them, compressed
#   share/doc/marlova/        README.md and a sample PRINTER.CFG
#
# The tests, benchmarks and static libraries are not installed.

include(GNUInstallDirs)

set(MARLOVA_PROGRAMS marlova marlconv marltool marlprint)
set(MARLOVA_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/marlova)

find_program(MARLOVA_GZIP gzip REQUIRED)
set(manual_pages)
foreach(program ${MARLOVA_PROGRAMS})
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${CMAKE_SOURCE_DIR}/man/${program}.1)
  if(EXISTS ${page})
    # Compressed the Debian way: best compression, no name or time stamp in the header.
    set(packed ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${MARLOVA_GZIP} -9 -n -c ${page} > ${packed}
      DEPENDS ${page}
      COMMENT "Compressing the manual page of ${program}"
      VERBATIM)
    list(APPEND manual_pages ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})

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
include(CPack)

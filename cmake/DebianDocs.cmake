# The last step of the Debian package, run by CPack on the staged files before it packs
# them (CPACK_PRE_BUILD_SCRIPTS): share/doc/marlova gets what Debian asks of every package.
#
#   copyright             the package's copyright, in the machine-readable format
#   changelog.gz          a changelog entry for the package's version (changelog.Debian.gz
#                         when the version has a Debian revision, as Debian names them)
#   FILE.gz               each file of the folder larger than 4 KB, compressed with
#                         gzip -9n as Debian compresses documentation (README.md)
#
# The manual pages are written again to name the files compressed here as FILE.gz. A
# plain `cmake --install` has none of this: README.md stays as it is.

# Run by CPack, which sets no policies of its own.
cmake_policy(VERSION 3.20)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_MARLOVA_CMAKE_DIR}/ManualPage.cmake)

# The folders of the package, absolute and without the staging folder in front.
foreach(dir DOCDIR MANDIR)
  set(${dir} "${CPACK_MARLOVA_${dir}}")
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CPACK_PACKAGING_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(doc "${stage}${DOCDIR}")
set(gzip "${CPACK_MARLOVA_GZIP}")

function(debian_gzip file)
  execute_process(COMMAND "${gzip}" -9 -n -f "${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not compress ${file}: ${rc}")
  endif()
endfunction()

# Documentation over 4 KB, compressed; the copyright file never is.
set(compressed)
file(GLOB files LIST_DIRECTORIES false "${doc}/*")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(SIZE "${file}" size)
  if(size GREATER 4096 AND NOT name MATCHES "\\.gz$" AND NOT name STREQUAL "copyright")
    debian_gzip("${file}")
    list(APPEND compressed "${name}")
  endif()
endforeach()

file(COPY "${CPACK_MARLOVA_CMAKE_DIR}/debian/copyright" DESTINATION "${doc}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The changelog: the version, name and maintainer the package gets from CPack, dated now
# (or at SOURCE_DATE_EPOCH) in the form of RFC 5322, with English names whatever the locale.
set(version "${CPACK_DEBIAN_PACKAGE_VERSION}")
if(version STREQUAL "")
  set(version "${CPACK_PACKAGE_VERSION}")
endif()
if(NOT "${CPACK_DEBIAN_PACKAGE_RELEASE}" STREQUAL "")
  string(APPEND version "-${CPACK_DEBIAN_PACKAGE_RELEASE}")
endif()
if(NOT "${CPACK_DEBIAN_PACKAGE_EPOCH}" STREQUAL "")
  set(version "${CPACK_DEBIAN_PACKAGE_EPOCH}:${version}")
endif()
set(package "${CPACK_DEBIAN_PACKAGE_NAME}")
if(package STREQUAL "")
  string(TOLOWER "${CPACK_PACKAGE_NAME}" package)
endif()
set(maintainer "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
if(maintainer STREQUAL "")
  set(maintainer "${CPACK_PACKAGE_CONTACT}")
endif()
set(days Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
string(TIMESTAMP weekday "%w" UTC)
string(TIMESTAMP month "%m" UTC)
math(EXPR month "${month} - 1")
list(GET days ${weekday} weekday)
list(GET months ${month} month)
string(TIMESTAMP date "${weekday}, %d ${month} %Y %H:%M:%S +0000" UTC)
# A version without a Debian revision is a native package, whose changelog is changelog.gz.
if("${CPACK_DEBIAN_PACKAGE_RELEASE}" STREQUAL "")
  set(changelog "${doc}/changelog")
else()
  set(changelog "${doc}/changelog.Debian")
endif()
file(WRITE "${changelog}"
  "${package} (${version}) unstable; urgency=medium\n"
  "\n"
  "  * Marlova ${CPACK_PACKAGE_VERSION}, packaged from its sources with CPack.\n"
  "\n"
  " -- ${maintainer}  ${date}\n")
debian_gzip("${changelog}")

# The manual pages, naming the documentation as the package holds it.
file(GLOB pages "${stage}${MANDIR}/man1/*.1.gz")
foreach(page IN LISTS pages)
  get_filename_component(name "${page}" NAME)
  string(REGEX REPLACE "\\.gz$" "" name "${name}")
  marlova_write_manual_page("${CPACK_MARLOVA_SOURCE_DIR}/man/${name}" "${page}" "${DOCDIR}"
    "${gzip}" COMPRESSED ${compressed})
endforeach()

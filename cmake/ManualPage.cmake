# A manual page as it is installed: the page man/NAME.1 with the paths of the installed
# documentation written in, compressed the Debian way. Included by the install (through
# Install.cmake) and by the Debian package's last step (DebianDocs.cmake).
#
# A page names a file of the documentation through a string defined on a line of its own
# and used as \*[NAME] in the text:
#
#   .ds Readme /usr/share/doc/marlova/README.md
#
# The source pages name the files where the Debian package puts them, so that
# `man -l man/NAME.1` reads well as it is. The installed page names them where this install
# put them: the line gets the documentation directory of the install's own prefix, and
# FILE.gz for a file that is compressed there.

# Run by the install and by CPack, which set no policies of their own.
cmake_policy(VERSION 3.20)
set(MARLOVA_SOURCE_DOCDIR /usr/share/doc/marlova)

# marlova_write_manual_page(SOURCE OUTPUT DOCDIR GZIP [COMPRESSED FILE...])
#   SOURCE      the page, man/NAME.1
#   OUTPUT      the compressed page to write, NAME.1.gz
#   DOCDIR      the absolute documentation directory of the install
#   GZIP        the gzip program
#   COMPRESSED  the files of DOCDIR that are installed as FILE.gz
function(marlova_write_manual_page source output docdir gzip)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "COMPRESSED")
  file(READ "${source}" text)
  # Each line of the page between two newlines, the first and the last too.
  set(text "\n${text}\n")
  # A path is text to roff: a backslash and a minus sign are written as escapes.
  string(REPLACE "\\" "\\e" roff_docdir "${docdir}")
  string(REPLACE "-" "\\-" roff_docdir "${roff_docdir}")
  string(REGEX MATCHALL "\n\\.ds [A-Za-z]+ ${MARLOVA_SOURCE_DOCDIR}/[^\n]*" lines "${text}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n\\.ds ([A-Za-z]+) ${MARLOVA_SOURCE_DOCDIR}/(.*)$" "\\1" name "${line}")
    string(REGEX REPLACE "^\n\\.ds ([A-Za-z]+) ${MARLOVA_SOURCE_DOCDIR}/(.*)$" "\\2" file "${line}")
    if(file IN_LIST arg_COMPRESSED)
      string(APPEND file .gz)
    endif()
    string(REPLACE "${line}\n" "\n.ds ${name} ${roff_docdir}/${file}\n" text "${text}")
  endforeach()
  string(REGEX REPLACE "^\n(.*)\n$" "\\1" text "${text}")
  get_filename_component(name "${source}" NAME)
  set(plain "${output}.roff")
  # Removed first: an earlier install run by root may have left them, in a folder of the
  # user's.
  file(REMOVE "${output}" "${plain}")
  file(WRITE "${plain}" "${text}")
  # Best compression, no name or time stamp in the header.
  execute_process(COMMAND "${gzip}" -9 -n -c "${plain}" OUTPUT_FILE "${output}"
    RESULT_VARIABLE rc)
  file(REMOVE "${plain}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not compress the manual page ${name}: ${rc}")
  endif()
endfunction()

# marlova_write_installed_page(SOURCE OUTPUT DOCDIR GZIP): run by the install before it
# installs OUTPUT. Writes the page for the prefix being installed to; DOCDIR is taken from
# that prefix unless absolute.
function(marlova_write_installed_page source output docdir gzip)
  if(NOT IS_ABSOLUTE "${docdir}")
    set(docdir "${CMAKE_INSTALL_PREFIX}/${docdir}")
  endif()
  marlova_write_manual_page("${source}" "${output}" "${docdir}" "${gzip}")
endfunction()

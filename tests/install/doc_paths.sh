# The paths of the installed documentation that the manual pages name, checked against
# what is installed. Sourced by install_test.sh and deb_test.sh, which define fail.
#
#   check_page_doc_paths ROOT PREFIX PAGE...
#
# Each page (compressed or not) is rendered by man -l; every word of the text with "/doc/"
# in it is a path the page names. Each must lie in PREFIX/share/doc/marlova/ and be there
# under ROOT (the DESTDIR of an install, or the folder a package was unpacked into). At
# least one of the pages must name such a path, so that a page that lost them all, or a
# rendering that hides them, does not pass unseen.

# The documentation paths the rendered page $1 names, one a line, without the punctuation
# of the sentence around them.
page_doc_paths() {
  LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$1" 2>/dev/null | sed 's/.\x08//g' |
    grep -oE '[^[:space:]]*/doc/[^[:space:]]*' | sed -E 's/[.,;:)]+$//' | sort -u
}

check_page_doc_paths() {
  local root="$1" prefix="$2" page path named=0
  shift 2
  for page in "$@"; do
    while read -r path; do
      [ -n "$path" ] || continue
      named=$((named + 1))
      case "$path" in
        "$prefix"/share/doc/marlova/*) ;;
        *)
          fail "$(basename "$page") names $path, outside $prefix/share/doc/marlova/"
          continue
          ;;
      esac
      [ -e "$root$path" ] || fail "$(basename "$page") names $path, which is not installed"
    done < <(page_doc_paths "$page")
  done
  [ $named -gt 0 ] || fail "no manual page names a file of $prefix/share/doc/marlova/"
}

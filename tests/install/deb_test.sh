#!/usr/bin/env bash
# Builds the Debian package with cpack -G DEB in a build folder and checks its name, its
# dependencies and its contents: the files of share/doc/marlova as Debian has them (a
# machine-readable copyright, a changelog.gz for the package's version (native: no Debian
# revision), files over
# 4 KB compressed with gzip -9n) and manual pages that name these files as the package
# holds them. Run as root, it then installs the package with
# apt-get install ./marlova_*.deb, runs every program of the package from the PATH with
# --version and --help, finds the manual page with man -w, removes the package with
# apt-get remove and checks that no file of it is left behind. Whatever happens, the
# package is removed again before the script ends, so the machine is left as it was.
# Not root: the install and removal are skipped with a message.
#
#   tests/install/deb_test.sh BUILD_DIR
set -uo pipefail

build="$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd)"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
failures=0
source "$(dirname "$0")/doc_paths.sh"
# The script's own output, for messages from the exit trap, which may run while a
# command's output is redirected to a log.
exec 3>&1

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if [ $failures -gt 0 ]; then
    echo "deb_test: $failures failure(s)"
    exit 1
  fi
  echo "deb_test: $*"
  exit 0
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/marlova_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log"
  echo "deb_test: cpack -G DEB failed"
  exit 1
fi
[ -f "$deb" ] || { echo "deb_test: cpack made no $(basename "$deb")"; exit 1; }

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for needed in fonts-dejavu-core libncursesw6 libc6; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" ||
    fail "the package does not depend on $needed"
done
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "the package has no description"
contents="$(dpkg-deb -c "$deb" | awk '{ print $NF }')"
for file in ./usr/bin/marlova ./usr/bin/marlconv ./usr/share/man/man1/marlova.1.gz \
  ./usr/share/man/man1/marlconv.1.gz ./usr/share/doc/marlova/README.md.gz \
  ./usr/share/doc/marlova/PRINTER.CFG ./usr/share/doc/marlova/copyright \
  ./usr/share/doc/marlova/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || fail "the package does not hold $file"
done
while read -r mode path; do
  [ "$mode" = -rw-r--r-- ] || fail "$path has the mode $mode in the package, not -rw-r--r--"
done < <(dpkg-deb -c "$deb" | awk '$NF ~ "^./usr/share/doc/marlova/." { print $1, $NF }')

# True when gzip -9n made the file: no name and no time stamp in its header, and the
# header's mark of the best compression.
debian_gzip() {
  local h
  h="$(od -An -tx1 -N10 "$1" | tr -d ' \n')"
  [[ $h == 1f8b08* ]] && (((0x${h:6:2} & 0x08) == 0)) && [ "${h:8:8}" = 00000000 ] && [ "${h:16:2}" = 02 ]
}

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
doc="$unpacked/usr/share/doc/marlova"
for file in "$doc"/* "$unpacked"/usr/share/man/man1/*; do
  name="${file#"$unpacked"}"
  if [ "$(basename "$file")" = copyright ]; then
    :
  elif [[ $file == *.gz ]]; then
    debian_gzip "$file" || fail "$name is not compressed with gzip -9n"
  elif [ "$(stat -c %s "$file")" -gt 4096 ]; then
    fail "$name is larger than 4 KB and not compressed"
  fi
done
zcat "$doc/README.md.gz" 2>/dev/null | cmp -s - "$source_dir/README.md" ||
  fail "usr/share/doc/marlova/README.md.gz is not the README"
check_page_doc_paths "$unpacked" /usr "$unpacked"/usr/share/man/man1/*

# The copyright file in the machine-readable format: its header, a paragraph for all the
# files with their copyright and licence, and the text of every licence it names.
copyright="$doc/copyright"
if [ -f "$copyright" ]; then
  [ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file does not start with the Format line of the machine-readable format"
  problems="$(awk '
    function done_paragraph() {
      if (files == "*") { all = 1; if (!copyright || license == "") print "the paragraph of Files: * lacks Copyright or License" }
      if (license != "") { if (text) known[license] = 1; else if (files != "") used[license] = 1 }
      files = ""; copyright = 0; license = ""; text = 0; field = ""
    }
    /^[ 	]*$/ { done_paragraph(); next }
    /^[^ 	]/ { field = $1 }
    field == "Files:" && /^Files:/ { files = $2 }
    field == "Copyright:" && /^Copyright:[ 	]*[^ 	]/ { copyright = 1 }
    field == "License:" && /^License:/ { license = $2 }
    field == "License:" && /^[ 	]/ { text = 1 }
    END {
      done_paragraph()
      if (!all) print "no paragraph of Files: *"
      for (l in used) if (!(l in known)) print "the licence " l " has no text"
    }' "$copyright")"
  [ -z "$problems" ] || fail "copyright: $problems"
fi

# The changelog: one that dpkg reads, of this package and version, by its maintainer.
if [ -f "$doc/changelog.gz" ]; then
  zcat "$doc/changelog.gz" >"$unpacked/changelog"
  for field in Source:Package Version:Version Maintainer:Maintainer; do
    expected="$(dpkg-deb -f "$deb" "${field#*:}")"
    found="$(dpkg-parsechangelog -l "$unpacked/changelog" -S "${field%:*}" 2>"$unpacked/parse.err")"
    [ "$found" = "$expected" ] ||
      fail "changelog.gz gives $field ${field%:*} '$found', the package '$expected'"
    [ -s "$unpacked/parse.err" ] && fail "dpkg-parsechangelog warns: $(cat "$unpacked/parse.err")"
  done
fi

if [ "$(id -u)" -ne 0 ]; then
  finish "SKIPPED installing and removing $(basename "$deb"): that needs root (CI runs as root)"
fi

# Developers share one machine: one install-and-remove at a time.
exec 9>/var/lock/marlova-deb-test.lock
flock -w 900 9 || { echo "deb_test: another package test holds the lock"; exit 1; }

apt_get() {
  env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"
}
installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' marlova 2>/dev/null)" = installed ]; }

restore() {
  if installed; then
    echo "deb_test: removing the package again" >&3
    apt_get remove marlova >/dev/null 2>&1 || echo "deb_test: could not remove marlova" >&3
  fi
  rm -rf "$work" "$unpacked"
}
work="$(mktemp -d)"
trap restore EXIT
trap 'exit 1' INT TERM HUP

if installed; then
  echo "deb_test: a marlova package was installed before; it is removed first"
  apt_get remove marlova >/dev/null || fail "could not remove the marlova installed before"
fi

# apt-get reads the package as its own user: give it a folder it can read.
chmod 755 "$work"
cp "$deb" "$work/"
if ! apt_get install --no-install-recommends "$work/$(basename "$deb")" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "apt-get install ./$(basename "$deb") failed"
  finish ""
fi

mapfile -t files < <(dpkg -L marlova | while read -r f; do [ -d "$f" ] && [ ! -L "$f" ] || echo "$f"; done)
mapfile -t programs < <(printf '%s\n' "${files[@]}" | sed -n 's|^/usr/bin/||p')
echo "installed: ${programs[*]}"
(
  export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  for program in "${programs[@]}"; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] ||
      echo "FAIL: $program is not found on the PATH as /usr/bin/$program"
    for option in --version --help; do
      out="$(cd / && timeout 20 "$program" "$option" </dev/null 2>&1)" ||
        echo "FAIL: $program $option from the PATH fails: $out"
      echo "$program $option: $(head -n 1 <<<"$out")"
    done
    man -w "$program" >/dev/null 2>&1 || echo "FAIL: man -w $program finds no manual page"
  done
) >"$work/run.log" 2>&1
cat "$work/run.log"
failures=$((failures + $(grep -c '^FAIL:' "$work/run.log")))
for program in marlova marlconv; do
  printf '%s\n' "${programs[@]}" | grep -qx "$program" || fail "the package installs no $program"
done

if ! apt_get remove marlova >"$work/remove.log" 2>&1; then
  cat "$work/remove.log"
  fail "apt-get remove marlova failed"
fi
left=()
for f in "${files[@]}" /usr/share/doc/marlova; do
  [ -e "$f" ] || [ -L "$f" ] && left+=("$f")
done
[ ${#left[@]} -eq 0 ] || fail "apt-get remove left files of the package behind: ${left[*]}"
status="$(dpkg-query -W -f='${db:Status-Status}' marlova 2>/dev/null)"
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after apt-get remove the package is still $status"

finish "$(basename "$deb") built, installed, run from the PATH and removed cleanly"

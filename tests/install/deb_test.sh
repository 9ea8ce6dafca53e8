#!/usr/bin/env bash
# Builds the Debian package with cpack -G DEB in a build folder and checks its name, its
# dependencies and its contents. Run as root, it then installs the package with
# apt-get install ./marlova_*.deb, runs every program of the package from the PATH with
# --version and --help, finds the manual page with man -w, removes the package with
# apt-get remove and checks that no file of it is left behind. Whatever happens, the
# package is removed again before the script ends, so the machine is left as it was.
# Not root: the install and removal are skipped with a message.
#
#   tests/install/deb_test.sh BUILD_DIR
set -uo pipefail

build="$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd)"
failures=0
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
  ./usr/share/man/man1/marlconv.1.gz ./usr/share/doc/marlova/README.md \
  ./usr/share/doc/marlova/PRINTER.CFG; do
  grep -qxF "$file" <<<"$contents" || fail "the package does not hold $file"
done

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
  rm -rf "$work"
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

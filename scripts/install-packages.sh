# The Debian packages Marlova is built, tested, packaged and benchmarked with (groff-base,
# man-db and dpkg-dev check the manual pages and make the .deb; fonts-dejavu-core is a
# dependency of that package), and the step that
# installs the missing ones. Sourced by run.sh and test.sh:
#
#   source scripts/install-packages.sh
#   install_packages || ...        # non-zero when apt-get failed; $missing names the packages
#
# Installs through sudo unless already root; prints "Installing: ..." before it does.

# clang and libclang-rt-14-dev build the libFuzzer targets (scripts/run-fuzz.sh); cairo,
# fontconfig and the DejaVu fonts render print jobs; poppler-utils, enscript, ghostscript
# and time serve the rendering tests and benchmark.
packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libbenchmark-dev libsqlite3-dev tmux
  groff-base man-db dpkg-dev clang libclang-rt-14-dev python3 sqlite3
  libcairo2-dev libfontconfig-dev fonts-dejavu-core poppler-utils enscript ghostscript time)

install_packages() {
  missing=()
  local p sudo=""
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# The Debian packages Marlova is built, tested and benchmarked with, and the step that
# installs the missing ones. Sourced by run.sh and test.sh:
#
#   source scripts/install-packages.sh
#   install_packages || ...        # non-zero when apt-get failed; $missing names the packages
#
# Installs through sudo unless already root; prints "Installing: ..." before it does.

packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libbenchmark-dev libsqlite3-dev tmux
  libcairo2-dev libfontconfig-dev fonts-dejavu-core poppler-utils enscript ghostscript time clang libclang-rt-dev)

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

#!/usr/bin/env bash
# Builds everything and runs every test: first a Release build with warnings as errors
# (unit tests, end-to-end runs in tmux, benchmarks built), then its install into a
# temporary DESTDIR and its Debian package (installed and removed again when run as root),
# then a build with AddressSanitizer and UndefinedBehaviorSanitizer that runs the unit tests
# again, then the libFuzzer targets built with clang and run for a bounded time each
# (scripts/run-fuzz.sh; 30 s unless MARLOVA_FUZZ_SECONDS says otherwise). The builds are
# the CMake presets release and asan (CMakePresets.json). Installs the Debian packages it
# needs when they are missing. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")"

source scripts/install-packages.sh
install_packages ||
  { echo "test.sh: could not install ${missing[*]}" >&2; exit 1; }

jobs="$(nproc)"
failed=()

# step NAME COMMAND...: runs one step, remembers it when it fails.
step() {
  local name="$1"
  shift
  echo "==> $name"
  "$@" || failed+=("$name")
}

# preset NAME: configures, builds and tests one preset, warnings as errors.
preset() {
  cmake --preset "$1" -DMARLOVA_WERROR=ON &&
    cmake --build --preset "$1" -j"$jobs" &&
    ctest --preset "$1" -j"$jobs"
}

step "Release build and tests" preset release
step "Install into a temporary DESTDIR" tests/install/install_test.sh build-release
step "Debian package" tests/install/deb_test.sh build-release
step "Sanitizer build and tests" preset asan
step "Fuzz targets" scripts/run-fuzz.sh

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "test.sh: all builds and tests passed"

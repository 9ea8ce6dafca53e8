#!/usr/bin/env bash
# Builds everything and runs every test: first a Release build with warnings as errors
# (unit tests, end-to-end runs in tmux, benchmarks built), then a build with AddressSanitizer
# and UndefinedBehaviorSanitizer that runs the unit tests again. Installs the Debian
# packages it needs when they are missing. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make libncurses-dev libgtest-dev libbenchmark-dev libsqlite3-dev tmux)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" ||
    { echo "test.sh: could not install ${missing[*]}" >&2; exit 1; }
fi

jobs="$(nproc)"
failed=()

# step NAME COMMAND...: runs one step, remembers it when it fails.
step() {
  local name="$1"
  shift
  echo "==> $name"
  "$@" || failed+=("$name")
}

release() {
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DMARLOVA_WERROR=ON &&
    cmake --build build-test -j"$jobs" &&
    (cd build-test && ctest --output-on-failure -j"$jobs")
}

sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMARLOVA_SANITIZE=ON \
    -DMARLOVA_BENCH=OFF -DMARLOVA_WERROR=ON &&
    cmake --build build-asan -j"$jobs" &&
    (cd build-asan && ctest --output-on-failure -j"$jobs" -E '^e2e\.')
}

step "Release build and tests" release
step "Sanitizer build and tests" sanitized

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "test.sh: all builds and tests passed"

#!/usr/bin/env bash
# Builds everything and runs every test: first a Release build with warnings as errors
# (unit tests, end-to-end runs in tmux, benchmarks built), then a build with AddressSanitizer
# and UndefinedBehaviorSanitizer that runs the unit tests again, then the fuzz targets for a
# bounded time (MARLOVA_FUZZ_SECONDS, 60 by default). Installs the Debian
# packages it needs when they are missing. Exits non-zero when anything fails.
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

# The fuzz targets built with clang and libFuzzer, each run for a bounded time from its
# seeds (the corpus it grows stays in the build folder); a finding fails the step.
fuzz() {
  CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLOVA_FUZZ=ON \
    -DMARLOVA_WERROR=ON &&
    cmake --build build-fuzz -j"$jobs" &&
    mkdir -p build-fuzz/escp-corpus &&
    build-fuzz/tests/fuzz/escp_fuzz -max_total_time="${MARLOVA_FUZZ_SECONDS:-60}" -max_len=4096 \
      -timeout=10 -dict=tests/fuzz/escp.dict -artifact_prefix=build-fuzz/ \
      build-fuzz/escp-corpus tests/fuzz/escp_seeds
}

step "Release build and tests" release
step "Sanitizer build and tests" sanitized
step "Fuzz targets" fuzz

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "test.sh: all builds and tests passed"

#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang++ in build-fuzz/ (only the libraries
# they need) and runs every target at the same time for a bounded time, each in a working
# folder of its own under build-fuzz/fuzz-runs/ that keeps its corpus between runs. Fails
# when the build fails or any target reports a finding (a crash, a sanitizer report, a
# failed check, a timeout or running out of memory); the finding's input and the end of
# the target's log are shown.
#
#   scripts/run-fuzz.sh                 # 30 s per target
#   MARLOVA_FUZZ_SECONDS=300 scripts/run-fuzz.sh
#   scripts/run-fuzz.sh index_fuzz      # only the targets named
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${MARLOVA_FUZZ_SECONDS:-30}"
jobs="$(nproc)"
build=build-fuzz

if ! command -v clang++ >/dev/null; then
  echo "run-fuzz.sh: clang++ is missing (scripts/install-packages.sh installs it)" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLOVA_FUZZ=ON \
  -DMARLOVA_TESTS=OFF -DMARLOVA_BENCH=OFF -DMARLOVA_WERROR=ON >/dev/null &&
  cmake --build "$build" --target fuzz_targets -j"$jobs" || { echo "run-fuzz.sh: build failed" >&2; exit 1; }

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(grep -v '^$' "$build/tests/fuzz/fuzz_targets.txt")
fi

runs="$PWD/$build/fuzz-runs"
declare -A pids
for name in "${targets[@]}"; do
  dir="$runs/$name"
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir/log"
  # Each target prints what the program would print (for example a malformed PRINTER.CFG
  # reported on standard error); -close_fd_mask keeps that out of the log, while libFuzzer's
  # own lines and the sanitizers' reports still reach it.
  # The targets work in a directory of their own, so every path given them is absolute. New
  # inputs go to the corpus; tests/fuzz/seeds/NAME, when there is one, is read as well.
  seeds=()
  [ -d "tests/fuzz/seeds/$name" ] && seeds=("$PWD/tests/fuzz/seeds/$name")
  # tests/fuzz/NAME.dict, when there is one, gives libFuzzer the tokens of the input language.
  [ -f "tests/fuzz/$name.dict" ] && seeds=("-dict=$PWD/tests/fuzz/$name.dict" "${seeds[@]}")
  "$PWD/$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=8192 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 &
  pids[$name]=$!
done

failed=()
for name in "${targets[@]}"; do
  if wait "${pids[$name]}"; then
    echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$runs/$name/log" | grep -o '[0-9]*$') runs, no finding"
  else
    failed+=("$name")
    echo "fuzz $name: FINDING (log $runs/$name/log)"
    tail -n 40 "$runs/$name/log"
    ls "$runs/$name"/crash-* "$runs/$name"/timeout-* "$runs/$name"/oom-* "$runs/$name"/leak-* 2>/dev/null
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-fuzz.sh: findings in ${failed[*]}"
  exit 1
fi
echo "run-fuzz.sh: no findings"

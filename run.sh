#!/usr/bin/env bash
# Builds marlova in Release (installing the Debian packages it needs when they are missing)
# and starts it. Arguments go to marlova: ./run.sh [DIRECTORY [GROUP]] [B] [1]
set -euo pipefail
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
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target marlova marlconv
exec build/shell/marlova "$@"

#!/usr/bin/env bash
# Builds marlova in Release (installing the Debian packages it needs when they are missing)
# and starts it. Arguments go to marlova: ./run.sh [DIRECTORY [GROUP]] [B] [1]
set -euo pipefail
cd "$(dirname "$0")"

source scripts/install-packages.sh
install_packages

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target marlova marlconv
exec build/shell/marlova "$@"

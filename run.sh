#!/usr/bin/env bash
# Builds marlova in Release (installing the Debian packages it needs when they are missing)
# and starts it in the directory ./run.sh was started from, so that groups and printer files
# land there and not in the checkout. Arguments go to marlova:
#   ./run.sh [DIRECTORY [GROUP]] [B] [1]
set -euo pipefail
here="$PWD"
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"

source scripts/install-packages.sh
install_packages

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target marlova marlconv
cd "$here"
exec "$root/build/shell/marlova" "$@"

#!/usr/bin/env bash
# ./run.sh builds in the project folder but starts marlova in the directory it was started
# from, with the arguments given. Checked on a copy of the script in a stand-in project
# whose package check, cmake and marlova only note what they were asked.
source "$(dirname "$0")/lib.sh"

source_dir="${MARLOVA_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
project="$E2E_TMP/project"
mkdir -p "$project/scripts" "$project/build/shell" "$E2E_TMP/bin" "$E2E_TMP/user dir"
cp "$source_dir/run.sh" "$project/run.sh"
echo 'install_packages() { :; }' > "$project/scripts/install-packages.sh"
printf '#!/bin/sh\necho "$PWD" >> "%s/cmake.dirs"\n' "$E2E_TMP" > "$E2E_TMP/bin/cmake"
printf '#!/bin/sh\necho "$PWD" > "%s/marlova.dir"\necho "$@" > "%s/marlova.args"\n' "$E2E_TMP" "$E2E_TMP" \
  > "$project/build/shell/marlova"
chmod +x "$E2E_TMP/bin/cmake" "$project/build/shell/marlova"

(cd "$E2E_TMP/user dir" && PATH="$E2E_TMP/bin:$PATH" bash "$project/run.sh" A:\\TAPES MOVIES) ||
  e2e_fail "run.sh failed"
[ "$(sort -u "$E2E_TMP/cmake.dirs")" = "$project" ] || e2e_fail "cmake ran in $(cat "$E2E_TMP/cmake.dirs")"
[ "$(cat "$E2E_TMP/marlova.dir")" = "$E2E_TMP/user dir" ] || e2e_fail "marlova started in $(cat "$E2E_TMP/marlova.dir")"
[ "$(cat "$E2E_TMP/marlova.args")" = 'A:\TAPES MOVIES' ] || e2e_fail "marlova got $(cat "$E2E_TMP/marlova.args")"
e2e_pass

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a script the documents show, as written, in a scratch folder that holds the build tree as
# build/, in an environment as fresh as a user's; then checks the files it should leave.
# usage: run_doc_script.sh SCRIPT BUILD_TREE FILE...
set -euo pipefail
script=$1
build=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build" "$work/build"
cd "$work"
# shellcheck source=../as_user.sh
source "$(dirname "$(readlink -f "$0")")/../as_user.sh"
as_user bash "$script"
for file in "$@"; do
    [[ -s $file ]] || { echo "FAIL: $script left no $file"; ls -l; exit 1; }
done
[[ ! -e lcd.pid ]] || { echo "FAIL: the module's pid file outlived it"; exit 1; }
echo PASS

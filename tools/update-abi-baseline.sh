#!/bin/bash
# SPDX-License-Identifier: MIT
# update-abi-baseline.sh [BUILD_DIR]: writes abi/libdotrelcore.abi and abi/libdotrel.abi, the ABI
# that tests/packages/abi_check.sh holds the libraries to, from the libraries of BUILD_DIR
# (default build/). Only what the installed headers declare is recorded. Run it when a release
# adds to the ABI, or after raising the major version (the SOVERSION); the diff is the review.
# BUILD_DIR has to be a RelWithDebInfo build, neither sanitized nor fuzzed: abidw reads the
# debug information, and those builds' ABI differs by design.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
cache=$build/CMakeCache.txt
if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cache"; then
    echo "$build is not a RelWithDebInfo build" >&2
    exit 1
fi
if grep -Eqx 'DOTREL_(SANITIZE|FUZZ):BOOL=(ON|TRUE|1)' "$cache"; then
    echo "$build is a sanitized or fuzzing build" >&2
    exit 1
fi
command -v abidw >/dev/null || { echo "abidw is missing: apt-get install abigail-tools" >&2; exit 1; }

cmake --build "$build" --target dotrelcore dotrel

mkdir -p "$root/abi"
for library in "$build/core/libdotrelcore.so" "$build/widgets/libdotrel.so"; do
    name=$(basename "$library" .so)
    "$root/tools/abi-dump.sh" "$build/abi/public-headers.txt" "$library" "$root/abi/$name.abi"
    echo "wrote abi/$name.abi"
done

#!/bin/bash
# SPDX-License-Identifier: MIT
# abi_check_bites.sh SOURCE_DIR SCRATCH_DIR BASELINE_DIR [COMPILER_LAUNCHER]: builds the core
# library of SOURCE_DIR once more in SCRATCH_DIR, with DOTREL_ABI_BREAK_SELFTEST, which gives a
# public class one more data member, and expects abi_check.sh to fail on it: proof that the check
# sees a broken ABI, and not only that it passes. Only the core library is built (a few minutes
# on two cores; ccache makes the later runs cheap).
set -euo pipefail

source=$1
scratch=$2
baselines=$3
launcher=${4:-}

args=(-S "$source" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCMAKE_CXX_FLAGS=-DDOTREL_ABI_BREAK_SELFTEST -DDOTREL_BUILD_PYTHON=OFF
      -DDOTREL_BUILD_DESIGNER_PLUGIN=OFF)
[[ -n $launcher ]] && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
cmake "${args[@]}" >"$scratch.configure.log" 2>&1 || { cat "$scratch.configure.log" >&2; exit 1; }
cmake --build "$scratch" -j2 --target dotrelcore >"$scratch.build.log" 2>&1 ||
    { tail -50 "$scratch.build.log" >&2; exit 1; }

library=$(readlink -f "$scratch/core/libdotrelcore.so")
rc=0
"$(dirname "$0")/abi_check.sh" "$scratch/abi/public-headers.txt" "$baselines" "$library" \
    >"$scratch.check.log" 2>&1 || rc=$?
if ((rc == 0)); then
    echo "FAIL: the ABI check passed a library whose public class grew:" >&2
    cat "$scratch.check.log" >&2
    exit 1
fi
if ! grep -q 'm_abiBreak' "$scratch.check.log"; then
    echo "FAIL: the ABI check failed, but not on the member added:" >&2
    cat "$scratch.check.log" >&2
    exit 1
fi
echo "ok: the ABI check fails on the library built with DOTREL_ABI_BREAK_SELFTEST"

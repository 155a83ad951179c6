#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the demo under LeakSanitizer (the DOTREL_LEAK_CHECK build option) through the whole
# end-to-end scenario of demo_e2e.sh and fails on any leak of ours. When the calling build was not
# configured with the option, a second build tree with it is configured beside the tests and only
# the demo is built there (incrementally on later runs).
#
#   leak_check.sh SOURCE-DIR LEAK-BUILD-DIR GENERATOR BUILD-TYPE LEAK-CHECK-ON DEMO WMCLOSE PNGPROBE OUT
set -euo pipefail

source_dir=$1 leak_build=$2 generator=$3 build_type=$4 leak_check_on=$5 demo=$6 wmclose=$7 probe=$8 out=$9
here=$(cd "$(dirname "$0")" && pwd)

case ${leak_check_on^^} in
ON | TRUE | YES | 1) ;; # this build already runs under LeakSanitizer
*)
    echo "leak_check: building the demo with DOTREL_LEAK_CHECK=ON in $leak_build"
    cmake -S "$source_dir" -B "$leak_build" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type" \
        -DDOTREL_LEAK_CHECK=ON -DBUILD_TESTING=OFF -DDOTREL_BUILD_DESIGNER_PLUGIN=OFF >"$out.configure.log" 2>&1 ||
        { cat "$out.configure.log" >&2; exit 1; }
    cmake --build "$leak_build" --target TDotrel_Demo >"$out.build.log" 2>&1 ||
        { tail -n 50 "$out.build.log" >&2; exit 1; }
    demo=$leak_build/demo/TDotrel_Demo
    ;;
esac

# The demo must really be instrumented, or the check would prove nothing.
nm -D "$demo" | grep -q ' U __lsan_init' ||
    { echo "leak_check: $demo is not built with LeakSanitizer" >&2; exit 1; }

# Leak detection on, whatever the caller's environment says.
export LSAN_OPTIONS=detect_leaks=1:exitcode=23
"$here/demo_e2e.sh" "$demo" "$wmclose" "$probe" "$out"
echo "leak_check: no leaks"

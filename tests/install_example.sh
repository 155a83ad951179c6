#!/usr/bin/env bash
# Installs the library from a build tree into a fresh prefix and builds the example against the
# installed package only. Everything installed must run as installed: no LD_LIBRARY_PATH.
set -euo pipefail
build=$1
source=$2
plugin_test=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/Dotrel/uDotrel.h"
ls "$work"/prefix/lib*/cmake/Dotrel/DotrelConfig.cmake >/dev/null

# Every installed program and plugin finds the installed library through its own run path.
library=$(find "$work/prefix" -name libdotrel.so.1)
checked=0
while IFS= read -r binary; do
    checked=$((checked + 1))
    found=$(ldd "$binary" | grep -F 'libdotrel.so.1 =>' || true)
    resolved=$(awk '{print $3}' <<<"$found")
    if [[ -z $resolved || $(realpath -m "$resolved") != $(realpath "$library") ]]; then
        echo "$binary: '${found:-no libdotrel.so.1}', expected $library"
        exit 1
    fi
done < <(find "$work/prefix" -type f \( -path '*/bin/*' -o -path '*/plugins/*' \))
((checked > 0))

cmake -S "$source/examples/hello" -B "$work/example" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example" >/dev/null
output=$(QT_QPA_PLATFORM=offscreen "$work/example/dotrel-hello" --print)
echo "$output"
grep -q '^|Hello, Dotrel!  |$' <<<"$output"

if [[ -n $plugin_test ]]; then
    plugin=$(find "$work/prefix" -name libdotreldesignerplugin.so)
    QT_QPA_PLATFORM=offscreen DOTREL_DESIGNER_PLUGIN=$plugin "$plugin_test" -silent
fi

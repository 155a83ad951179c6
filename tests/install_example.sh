#!/usr/bin/env bash
# Installs the library from a build tree into a fresh prefix and builds the example against the
# installed package only.
set -euo pipefail
build=$1
source=$2
plugin_test=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/Dotrel/uDotrel.h"
ls "$work"/prefix/lib*/cmake/Dotrel/DotrelConfig.cmake >/dev/null

cmake -S "$source/examples/hello" -B "$work/example" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example" >/dev/null
output=$(QT_QPA_PLATFORM=offscreen "$work/example/dotrel-hello" --print)
echo "$output"
grep -q '^|Hello, Dotrel!  |$' <<<"$output"

if [[ -n $plugin_test ]]; then
    plugin=$(ls "$work"/prefix/lib/*/qt6/plugins/designer/libdotreldesignerplugin.so)
    lib=$(dirname "$(ls "$work"/prefix/lib*/libdotrel.so.1 "$work"/prefix/lib/*/libdotrel.so.1 2>/dev/null | head -1)")
    QT_QPA_PLATFORM=offscreen DOTREL_DESIGNER_PLUGIN=$plugin LD_LIBRARY_PATH=$lib "$plugin_test" -silent
fi

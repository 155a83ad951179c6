#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library from a build tree into a fresh prefix and builds the example against the
# installed package only. Everything installed runs as installed, in a user's environment.
set -euo pipefail
build=$1
source=$2
plugin_test=${3:-}
example_link_flags=${4:-} # the sanitizers' flags in a sanitized build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../as_user.sh
source "$(dirname "$0")/../as_user.sh"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/Dotrel/uDotrel.h"
find "$work/prefix" -path '*/lib/*cmake/Dotrel/DotrelConfig.cmake' | grep -q .

# Every installed program and plugin finds the installed core library, and those that use the
# widget the widget library, through its own run path.
checked=0
while IFS= read -r binary; do
    checked=$((checked + 1))
    libraries=(libdotrelcore.so.1)
    readelf -d "$binary" | grep -qF '[libdotrel.so.1]' && libraries+=(libdotrel.so.1)
    for name in "${libraries[@]}"; do
        library=$(find "$work/prefix" -name "$name")
        found=$(as_user ldd "$binary" | grep -F "$name =>" || true)
        resolved=$(awk '{print $3}' <<<"$found")
        if [[ -z $library || -z $resolved || $(realpath -m "$resolved") != $(realpath "$library") ]]; then
            echo "$binary: '${found:-no $name}', expected ${library:-$name in the prefix}"
            exit 1
        fi
    done
done < <(find "$work/prefix" -type f \( -path '*/bin/*' -o -path '*/plugins/*' \))
((checked > 0))

cmake -S "$source/examples/hello" -B "$work/example" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example" >/dev/null
output=$(as_user QT_QPA_PLATFORM=offscreen "$work/example/dotrel-hello" --print)
echo "$output"
grep -q '^|Hello, Dotrel!  |$' <<<"$output"

# pkg-config, as docs/widget.md tells a prefix's users: the file where PKG_CONFIG_PATH points, and the
# run path to the prefix's libdir that a library outside the linker's search path needs.
pc=$(find "$work/prefix" -name dotrel.pc)
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir dotrel)
[[ $(realpath "$libdir") == $(dirname "$(realpath "$library")") ]] || { echo "pkg-config: libdir $libdir"; exit 1; }
# shellcheck disable=SC2046 # the flags are words
g++ -std=c++17 -fPIC "$source/examples/hello/main.cpp" -o "$work/hello-pc" \
    $(pkg-config --cflags --libs dotrel) -Wl,-rpath,"$libdir" $example_link_flags
output=$(as_user QT_QPA_PLATFORM=offscreen "$work/hello-pc" --print 2>&1) || { echo "the pkg-config build does not run: $output"; exit 1; }
grep -q '^|Hello, Dotrel!  |$' <<<"$output"
unset PKG_CONFIG_PATH

# The example configurations for LCDd and lcd4linux, naming nothing of the build tree.
examples=$work/prefix/share/doc/dotrel-tools/examples
for conf in LCDd.conf LCDd-mtxorb.conf LCDd-lcterm.conf lcd4linux.conf; do
    test -f "$examples/$conf"
done
if grep -rlF -e "$build" -e "$source" "$examples"; then
    echo "an example configuration names the build tree"
    exit 1
fi

# The QML module, when the build has it: the QML example against the package, run with nothing
# but QML_IMPORT_PATH; the plugin finds the library in the prefix by its own run path.
if [[ -f $build/qml/Dotrel/qmldir ]]; then
    module=$(find "$work/prefix" -path '*/qt6/qml/Dotrel/qmldir' -print -quit)
    qml_dir=$(dirname "$(dirname "$module")")
    as_user ldd "$qml_dir/Dotrel/libdotrelquickplugin.so" | grep "libdotrelcore.so.1 => $work/prefix/" >/dev/null
    cmake -S "$source/examples/qml-clock" -B "$work/qml-clock" -DCMAKE_PREFIX_PATH="$work/prefix" \
        -DCMAKE_EXE_LINKER_FLAGS="$example_link_flags" >/dev/null
    cmake --build "$work/qml-clock" >/dev/null
    output=$(as_user QT_QPA_PLATFORM=offscreen QML_IMPORT_PATH="$qml_dir" \
        "$work/qml-clock/dotrel-qml-clock" --grab "$work/clock.png")
    echo "$output"
    grep -Eq '^clock \|.* [0-9]{2}:[0-9]{2}:[0-9]{2}\|$' <<<"$output"
    grep -q '^ticker |' <<<"$output"
    test -s "$work/clock.png"
fi

if [[ -n $plugin_test ]]; then
    plugin=$(find "$work/prefix" -name libdotreldesignerplugin.so)
    as_user QT_QPA_PLATFORM=offscreen DOTREL_DESIGNER_PLUGIN="$plugin" "$plugin_test" -silent
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs into a fresh prefix and starts Debian's Qt Designer on it under Xvfb, the way the guides
# tell a user to (docs/widget.md, README.md: QT_PLUGIN_PATH and nothing else); Designer's plugin
# log must show our plugin loaded. Designer is closed as soon as it has.
set -euo pipefail
build=$1
designer=$2
work=$(mktemp -d)
runner=
cleanup() {
    if [[ -s $work/designer.pid ]]; then
        kill "$(cat "$work/designer.pid")" 2>/dev/null || true
    fi
    if [[ -n $runner ]]; then
        # xvfb-run stops its X server once Designer is gone; give it a moment to tidy up.
        for _ in $(seq 1 20); do kill -0 "$runner" 2>/dev/null || break; sleep 0.25; done
        kill -- -"$runner" 2>/dev/null || true
        wait "$runner" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../as_user.sh
source "$(dirname "$0")/../as_user.sh"

[[ -x $designer ]] || { echo "Qt Designer not found at $designer (Debian package designer-qt6)"; exit 1; }
cmake --install "$build" --prefix "$work/prefix" >/dev/null
plugin=$(find "$work/prefix" -name libdotreldesignerplugin.so)
[[ -n $plugin ]] || { echo "the Designer plugin was not installed"; exit 1; }
plugins=$(dirname "$(dirname "$plugin")")

# A session of its own, so that nothing of it outlives the test; fresh settings for Designer.
as_user XDG_CONFIG_HOME="$work/config" QT_DEBUG_PLUGINS=1 QT_PLUGIN_PATH="$plugins" \
    setsid xvfb-run -a sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/designer.pid" "$designer" \
    >"$work/log" 2>&1 &
runner=$!

loaded="\"$plugin\" loaded library"
for _ in $(seq 1 100); do
    if grep -qF "$loaded" "$work/log"; then
        echo "Designer loaded $plugin"
        exit 0
    fi
    grep -qF "\"$plugin\" cannot load" "$work/log" && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.25
done
echo "Designer did not load $plugin; its log about it:"
grep -F -A2 "$(basename "$plugin")" "$work/log" || tail -n 40 "$work/log"
exit 1

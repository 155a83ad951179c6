#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on a desktop as a screen reader sees it: a D-Bus session of its own, the AT-SPI
# accessibility bus, an X server (Xvfb), and Qt's AT-SPI bridge switched on in the programs it
# starts. Exits with the command's status.
#
#   atspi_session.sh COMMAND [ARGUMENT...]
set -euo pipefail

if [[ ${DOTREL_IN_ATSPI_SESSION:-} != 1 ]]; then
    for tool in dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null || { echo "atspi_session: $tool is missing (see setup.sh)" >&2; exit 1; }
    done
    source "$(dirname "$0")/own_xvfb.sh"
    start_own_xvfb atspi_session
    export DOTREL_IN_ATSPI_SESSION=1
    status=0
    dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
fi

# CTest runs tests on the offscreen platform, which has no accessibility bridge.
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS

# Qt's bridge looks for the accessibility bus when it starts, so the bus comes first.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
bus_is_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
for ((i = 0; i < 100; ++i)); do
    bus_is_up && break
    sleep 0.1
done
bus_is_up || { echo "atspi_session: the accessibility bus did not start" >&2; exit 1; }

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An LCD client tested against dotrel-lcd --headless: LCDd drives the module over ethlcd, the
# clients put their screens up through LCDd, and the test reads the module's screen over HTTP.
# Leaves screen.png, session.rec and session.gif in $ARTIFACTS.
set -euo pipefail

DOTREL_LCD=${DOTREL_LCD:-dotrel-lcd}
DOTREL_RENDER=${DOTREL_RENDER:-dotrel-render}
ARTIFACTS=${ARTIFACTS:-lcd-artifacts}
mkdir -p "$ARTIFACTS"
work=$(mktemp -d)
lcd_pid=
pids=()  # LCDd and the clients, stopped last first
stop_clients() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" || true; done
    pids=()
}
cleanup() {
    local status=$?
    stop_clients
    [[ -z $lcd_pid ]] || kill "$lcd_pid" 2>/dev/null || true
    wait || true
    if ((status)); then
        for log in "$work"/*.err; do echo "--- $log" >&2; tail -n 20 "$log" >&2; done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# LCDd's ethlcd connection always uses port 2425. All of 127.0.0.0/8 is loopback on Linux, so
# an address of this run's own keeps it apart from any other module or LCDd on the machine.
address=127.$((RANDOM % 256)).$((RANDOM % 256)).$((RANDOM % 254 + 1))

# 1. The module, headless, its web view on a free port that it names on standard output. With
#    --background it returns once it takes clients, or fails with the reason on its stderr.
if ! "$DOTREL_LCD" --headless --background --pid-file "$work/lcd.pid" --size 20x4 \
    --listen "$address:2425" --http 127.0.0.1:0 --record "$ARTIFACTS/session.rec" \
    >"$work/lcd.out" 2>"$work/lcd.err"; then
    echo "dotrel-lcd did not start:" >&2
    cat "$work/lcd.err" >&2
    exit 1
fi
lcd_pid=$(cat "$work/lcd.pid")
web=$(sed -n 's|^dotrel-lcd: web view on \(http://.*\)/$|\1|p' "$work/lcd.out")

# Waits until the module's screen holds TEXT, for up to 20 seconds.
wait_for_text() {
    local screen=
    for _ in $(seq 100); do
        screen=$(curl -sf "$web/screen.txt") || true
        [[ $screen == *"$1"* ]] && return 0
        sleep 0.2
    done
    printf 'the module never showed "%s"; it shows:\n%s\n' "$1" "$screen" >&2
    return 1
}

# 2. LCDd, its hd44780 driver on the ethlcd connection to the module.
driver_path=$(dirname "$(dpkg -L lcdproc-extra-drivers | grep '/hd44780\.so$')")
cat >"$work/LCDd.conf" <<EOF
[server]
DriverPath=$driver_path/
Driver=hd44780
Bind=$address
Port=13666
ReportToSyslog=no
ServerScreen=no

[hd44780]
ConnectionType=ethlcd
Device=$address
Size=20x4
EOF
/usr/sbin/LCDd -f -c "$work/LCDd.conf" 2>"$work/LCDd.err" &
pids+=($!)
wait_for_text "LCDproc Server"

# 3. The client under test: here lcdproc with its About screen only, whose title is known.
{
    printf '[lcdproc]\nReportToSyslog=false\n'
    for screen in CPU Iface Memory Load TimeDate About SMP-CPU OldTime BigClock Uptime \
                  Battery CPUGraph ProcSize Disk MiniClock; do
        printf '[%s]\nActive=%s\n' "$screen" "$([[ $screen == About ]] && echo true || echo false)"
    done
} >"$work/lcdproc.conf"
lcdproc -f -c "$work/lcdproc.conf" -s "$address" -p 13666 >/dev/null 2>&1 &
pids+=($!)
wait_for_text "LCDPROC"

# 4. A screen of LCDd's own client protocol, in front of lcdproc's.
exec 3<>"/dev/tcp/$address/13666"
printf '%s\n' "hello" "screen_add s" "screen_set s -priority foreground" \
    "widget_add s w string" 'widget_set s w 1 2 "Hello from CI"' >&3
wait_for_text "Hello from CI"
curl -sf -o "$ARTIFACTS/screen.png" "$web/screen.png"
exec 3>&-

# 5. The animation of the whole session: the module writes the recording's end on SIGTERM.
stop_clients
kill "$lcd_pid"
while kill -0 "$lcd_pid" 2>/dev/null; do sleep 0.1; done
lcd_pid=
"$DOTREL_RENDER" --replay "$ARTIFACTS/session.rec" -o "$ARTIFACTS/session.gif"
echo "ok: the clients' screens showed; artefacts in $ARTIFACTS"

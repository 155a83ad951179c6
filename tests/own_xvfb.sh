# SPDX-License-Identifier: MIT
# Sourced by test scripts that need an X server: start_own_xvfb NAME starts one for the script
# alone and exports DISPLAY. Xvfb picks a free display number itself and tells it once it takes
# connections, so servers started at the same moment never share one (xvfb-run -a can hand two
# the same number). The server goes when the script exits, and the script waits for it: a server
# still shutting down gives up its display number before it removes its socket, and would take
# away the socket of the next server on that number. -noreset: an X server resets when its last
# client leaves, and a program connecting at that moment is dropped, as happened when the AT-SPI
# bus launcher left just as the demo came.
start_own_xvfb() {
    local name=$1 number i
    command -v Xvfb >/dev/null || { echo "$name: Xvfb is missing (see setup.sh)" >&2; exit 1; }
    own_xvfb_number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$own_xvfb_number_file" 2>/dev/null &
    own_xvfb=$!
    trap 'kill "$own_xvfb" 2>/dev/null && wait "$own_xvfb" 2>/dev/null || true; rm -f "$own_xvfb_number_file"' EXIT
    for ((i = 0; i < 150; ++i)); do
        [[ $(wc -l <"$own_xvfb_number_file") -ge 1 ]] && break
        kill -0 "$own_xvfb" 2>/dev/null || break
        sleep 0.1
    done
    number=$(head -n 1 "$own_xvfb_number_file")
    [[ -n $number ]] || { echo "$name: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$number
}

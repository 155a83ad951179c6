# SPDX-License-Identifier: MIT
# Sourced by the tests of installed files. as_user [NAME=VALUE …] COMMAND …: runs COMMAND with the
# environment of a user's fresh shell (a plain PATH, HOME, a UTF-8 locale) and only the variables
# given, the ones README.md and docs/ tell a user to set. A sanitized build's runtime options are
# passed on: they change what is reported, not where anything is found.
as_user() {
    local keep=()
    local name
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
        [[ -n ${!name:-} ]] && keep+=("$name=${!name}")
    done
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$HOME" LANG=C.UTF-8 TMPDIR="${TMPDIR:-/tmp}" \
        "${keep[@]}" "$@"
}

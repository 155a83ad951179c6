#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of the build tree with apt into a clean Debian 12 root (debootstrap
# --variant=minbase) and uses each there, with an empty environment. Unlike deb_packages, whose
# root is this fully set-up system, apt here has to fetch every dependency from Debian: a package
# that forgets one fails.
# The root comes from this system's own apt sources and is kept as a tarball in
# ${XDG_CACHE_HOME:-$HOME/.cache}/dotrel/clean-root, made again each week or for another mirror;
# the .debs apt downloads are kept beside it. Each run unpacks a fresh copy and removes it after.
# Needs root, mount and PID namespaces (unshare), debootstrap and the mirror; without any of them it
# says why and reports the test skipped (exit status 77).
# Usage: clean_root.sh BUILD SOURCE
set -euo pipefail
build=$1
source=$2

skip() {
    echo "SKIP: $*"
    exit 77
}
[[ $(id -u) -eq 0 ]] || skip "a clean root needs root"
unshare --mount --pid --fork --propagation private true 2>/dev/null ||
    skip "a clean root needs mount and PID namespaces (unshare)"
command -v debootstrap >/dev/null || skip "a clean root needs debootstrap (package debootstrap)"

# The Debian entries of this system's apt sources, one "URI SUITE" a line, from one-line
# sources.list files and deb822 .sources files alike.
debian_sources() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        if [[ $file == *.list ]]; then
            awk '{ sub(/#.*/, "") } $1 == "deb" { sub(/^deb[ \t]+(\[[^]]*\][ \t]+)?/, ""); print $1, $2 }' "$file"
        else
            awk '
                function flush(   u, s, nu, ns, uris, suites) {
                    if (types ~ /(^| )deb( |$)/ && enabled !~ /^(no|false)$/) {
                        nu = split(uri, uris, " ")
                        ns = split(suite, suites, " ")
                        for (u = 1; u <= nu; u++)
                            for (s = 1; s <= ns; s++)
                                print uris[u], suites[s]
                    }
                    types = uri = suite = enabled = ""
                }
                /^[ \t]*#/ { next }
                /^[ \t]*$/ { flush(); next }
                {
                    field = tolower($1); sub(/:$/, "", field)
                    value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                    if (field == "types") types = value
                    else if (field == "uris") uri = value
                    else if (field == "suites") suite = value
                    else if (field == "enabled") enabled = tolower(value)
                }
                END { flush() }
            ' "$file"
        fi
    done | awk '$2 ~ /^bookworm(-updates|-security|\/updates)?$/ { sub(/\/+$/, "", $1); print $1, $2 }' | sort -u
}
sources=$(debian_sources)
mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$sources")
[[ -n $mirror ]] || skip "no Debian 12 (bookworm) mirror among this system's apt sources"

work=$(mktemp -d)
# --one-file-system: whatever may still be mounted below is left alone, not emptied.
trap 'rm -rf --one-file-system "$work"' EXIT
timeout 60 /usr/lib/apt/apt-helper -o Acquire::http::Timeout=20 -o Acquire::Retries=0 \
    download-file "$mirror/dists/bookworm/InRelease" "$work/InRelease" >/dev/null 2>&1 ||
    skip "the mirror $mirror cannot be reached"

cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/dotrel/clean-root
archives=$cache/archives
mkdir -p "$archives/partial"
# One run at a time uses the cache, whichever build tree it is from.
exec 9>"$cache/lock"
flock 9

started=$SECONDS
elapsed() {
    echo "[$((SECONDS - started)) s] $*"
}

# The root, made once a week and for each mirror.
key=$(date +%G-W%V)-$(printf %s "$mirror" | md5sum | cut -c1-8)
tarball=$cache/bookworm-minbase-$key.tar.gz
if [[ ! -f $tarball ]]; then
    elapsed "making a Debian 12 root from $mirror"
    mkdir "$work/new-root"
    # Its own mount namespace: whatever debootstrap mounts in the root goes with it.
    if ! unshare --mount --propagation private env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        debootstrap --variant=minbase --cache-dir="$archives" bookworm "$work/new-root" "$mirror" \
        >"$work/debootstrap.log" 2>&1; then
        tail -n 40 "$work/debootstrap.log"
        [[ -f $work/new-root/debootstrap/debootstrap.log ]] && tail -n 40 "$work/new-root/debootstrap/debootstrap.log"
        echo "debootstrap failed"
        exit 1
    fi
    rm -f "$work"/new-root/var/cache/apt/archives/*.deb
    rm -rf "$work"/new-root/var/lib/apt/lists/*
    tar -C "$work/new-root" --numeric-owner -czf "$work/root.tar.gz" .
    rm -rf --one-file-system "$work/new-root"
    rm -f "$cache"/bookworm-minbase-*.tar.gz
    mv "$work/root.tar.gz" "$tarball"
    elapsed "root cached as $tarball ($(du -h "$tarball" | cut -f1))"
fi

# The packages, as deb_packages.sh makes them.
if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
elapsed "packed: $(cd "$work/out" && echo ./*.deb)"

root=$work/root
mkdir "$root"
tar -C "$root" --numeric-owner -xzf "$tarball"
# apt's sources: this system's Debian entries for bookworm, its updates and its security updates.
awk '{ print "deb", $1, $2, "main" }' <<<"$sources" >"$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The root is thrown away after the run: dpkg need not sync each file it writes.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
check=$root/root/check
mkdir -p "$check/debs"
cp "$work"/out/*.deb "$check/debs/"
cp -r "$source/examples/hello" "$check/hello"
cp "$source/tests/packages/clean_root_inside.sh" "$check/inside.sh"
cp "$source/tests/packages/hello.qml" "$check/hello.qml"
elapsed "root unpacked"

# A mount namespace, so that nothing stays mounted, and a PID namespace, so that nothing started in
# the root outlives it.
status=0
unshare --mount --pid --fork --propagation private bash -euo pipefail -c '
    root=$1 archives=$2
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        bash /root/check/inside.sh
' unshare "$root" "$archives" || status=$?
# Our own packages are not Debian's: they stay out of the download cache.
rm -f "$archives"/dotrel* "$archives"/libdotrel* "$archives"/python3-dotrel* "$archives"/qml6-module-dotrel*
elapsed "done, status $status; download cache $(du -sh "$archives" | cut -f1)"
exit "$status"

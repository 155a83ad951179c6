#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the build tree into Debian packages (cpack -G DEB), checks each package's name,
# dependencies and files, then installs every package with dpkg into a fresh copy of this Debian
# system (an overlay over / in a mount namespace of its own, so nothing reaches the real one) and
# uses them there as a user would, with no environment to point at them: Python imports Dotrel,
# Debian's qml runs a file that imports Dotrel, the Designer plugin loads from where Designer
# looks, and the example builds through the CMake package and through pkg-config and runs.
# Needs root for the namespace and the overlay; without them it checks the packages only and
# reports the test skipped (exit status 77).
set -euo pipefail
build=$1
source=$2
qt_plugins=${3:-} # Qt's plugin directory, where Debian's Designer looks; empty without the plugin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi

fail() {
    echo "$*"
    exit 1
}
deb() {
    local files=("$work"/out/"$1"_*.deb)
    [[ -f ${files[0]} ]] || fail "no package $1"
    echo "${files[0]}"
}
# The package's files, as absolute paths.
contents() {
    dpkg-deb -c "$(deb "$1")" | awk '{$1 = $2 = $3 = $4 = $5 = ""; sub(/^ *\./, ""); print}'
}
expect_depends() {
    local package=$1 depends
    shift
    depends=$(dpkg-deb -f "$(deb "$package")" Depends)
    for wanted in "$@"; do
        grep -qE "(^|, )$wanted(,|$)" <<<"$depends" || fail "$package: Depends '$depends' lacks '$wanted'"
    done
}
expect_files() {
    local package=$1 listing
    shift
    listing=$(contents "$package")
    for wanted in "$@"; do
        grep -qxE "$wanted" <<<"$listing" || fail "$package: no file matching '$wanted' in:"$'\n'"$listing"
    done
}

packages=(libdotrel1 libdotrel-dev dotrel-tools)
grep -q "^DOTREL_BUILD_PYTHON:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null && packages+=(python3-dotrel)
[[ -n $qt_plugins ]] && packages+=(dotrel-designer-plugin)
[[ -f $build/qml/Dotrel/qmldir ]] && packages+=(qml6-module-dotrel)
grep -q "^DOTREL_BUILD_AVR:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null && packages+=(dotrel-avr)
found=$(cd "$work/out" && ls ./*.deb | sed 's|^\./||; s|_.*||' | sort | xargs)
[[ $found == "$(printf '%s\n' "${packages[@]}" | sort | xargs)" ]] || fail "packages: $found"
version=$(dpkg-deb -f "$(deb libdotrel1)" Version)
for package in "${packages[@]}"; do
    [[ $(dpkg-deb -f "$(deb "$package")" Version) == "$version" ]] || fail "$package: version differs"
    maintainer=$(dpkg-deb -f "$(deb "$package")" Maintainer)
    [[ $maintainer =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] || fail "$package: maintainer '$maintainer' is not 'Name <address>'"
    [[ -n $(dpkg-deb -f "$(deb "$package")" Description) ]] || fail "$package: no description"
    dpkg-deb --info "$(deb "$package")" >/dev/null || fail "$package: dpkg-deb cannot read its control file"
done
pinned="libdotrel1 \\(= ${version//./\\.}\\)"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch

expect_depends libdotrel1 'libqt6widgets6 \(>= [^)]*\)' 'libc6 \(>= [^)]*\)'
expect_files libdotrel1 "$libdir/libdotrel\.so\.1\.[0-9.]+" "$libdir/libdotrel\.so\.1 -> .*" \
    "$libdir/libdotrelcore\.so\.1\.[0-9.]+" "$libdir/libdotrelcore\.so\.1 -> .*"
if contents libdotrel1 | grep -qE '/include/|\.so$|\.so ->'; then
    fail "libdotrel1 holds development files"
fi
shlibs=$(dpkg-deb --ctrl-tarfile "$(deb libdotrel1)" | tar -xO ./shlibs)
for library in libdotrel libdotrelcore; do
    grep -q "^$library 1 libdotrel1" <<<"$shlibs" || fail "libdotrel1: no shlibs entry for $library"
done

expect_depends libdotrel-dev "$pinned" qt6-base-dev
expect_files libdotrel-dev /usr/include/Dotrel/uDotrel.h /usr/include/Dotrel/uHD44780.h \
    /usr/include/Dotrel/dotmatrixmodel.h \
    "$libdir/cmake/Dotrel/DotrelConfig\.cmake" "$libdir/pkgconfig/dotrel\.pc" \
    "$libdir/pkgconfig/dotrel-core\.pc" \
    "$libdir/libdotrel\.so -> libdotrel\.so\.1" "$libdir/libdotrelcore\.so -> libdotrelcore\.so\.1"

if [[ -n $qt_plugins ]]; then
    expect_depends dotrel-designer-plugin "$pinned" 'libqt6core6 \(>= [^)]*\)'
    expect_files dotrel-designer-plugin "${qt_plugins//./\\.}/designer/libdotreldesignerplugin\.so"
fi

examples=/usr/share/doc/dotrel-tools/examples
expect_depends dotrel-tools "$pinned" 'libqt6network6 \(>= [^)]*\)'
expect_files dotrel-tools /usr/bin/dotrel-lcd /usr/bin/dotrel-render \
    "$examples/LCDd\.conf" "$examples/LCDd-mtxorb\.conf" "$examples/LCDd-lcterm\.conf" "$examples/lcd4linux\.conf"
if [[ " ${packages[*]} " == *" python3-dotrel "* ]]; then
    expect_depends python3-dotrel "$pinned" python3-pyqt6 'python3 \(>= [0-9.]+~\)' 'python3 \(<< [0-9.]+\)'
    expect_files python3-dotrel '/usr/lib/python3/dist-packages/Dotrel/__init__\.py' \
        '/usr/lib/python3/dist-packages/Dotrel/_Dotrel\..*\.so' /usr/lib/python3/dist-packages/uDotrel.py \
        /usr/lib/python3/dist-packages/dotrel_pytest/plugin.py \
        '/usr/lib/python3/dist-packages/Dotrel-[0-9.]+\.dist-info/entry_points\.txt'
fi
if [[ " ${packages[*]} " == *" qml6-module-dotrel "* ]]; then
    expect_depends qml6-module-dotrel "$pinned" qml6-module-qtquick qml6-module-qtqml-workerscript \
        'libqt6quick6 \(>= [^)]*\)'
    expect_files qml6-module-dotrel "$libdir/qt6/qml/Dotrel/qmldir" "$libdir/qt6/qml/Dotrel/libdotrelquickplugin\.so"
fi
if [[ " ${packages[*]} " == *" dotrel-avr "* ]]; then
    expect_depends dotrel-avr "$pinned" 'libsimavr2 \(>= [^)]*\)'
    expect_files dotrel-avr /usr/bin/dotrel-avr /usr/share/man/man1/dotrel-avr\.1\.gz
    # simavr's licence is the program's; every other package is MIT.
    dpkg-deb --fsys-tarfile "$(deb dotrel-avr)" | tar -xO ./usr/share/doc/dotrel-avr/copyright \
        | grep -qx 'License: GPL-3.0-or-later' || fail "dotrel-avr: its copyright is not GPL-3.0-or-later"
    dpkg-deb --fsys-tarfile "$(deb dotrel-tools)" | tar -xO ./usr/share/doc/dotrel-tools/copyright \
        | grep -q 'GPL' && fail "dotrel-tools: its copyright names the GPL"
fi

# Every package as Debian's own checker sees it: no error, and no warning without an override that
# says why it stays.
for package in "${packages[@]}"; do
    expect_files "$package" "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog\.Debian\.gz"
done
expect_files dotrel-tools /usr/share/man/man1/dotrel-lcd\.1\.gz /usr/share/man/man1/dotrel-render\.1\.gz
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 "$work"/out/*.deb || fail "lintian finds fault with the packages"
fi

# The example configurations name nothing of the build tree.
mkdir "$work/tools"
dpkg-deb -x "$(deb dotrel-tools)" "$work/tools"
! grep -rlF -e "$build" -e "$source" "$work/tools$examples" || fail "an example configuration names the build tree"
grep -qx 'Device=/tmp/dotrel-serial' "$work/tools$examples/LCDd-mtxorb.conf" || fail "LCDd-mtxorb.conf: no serial link"
grep -q "Port '/tmp/dotrel-serial'" "$work/tools$examples/lcd4linux.conf" || fail "lcd4linux.conf: no serial link"

# A fresh root: this system seen through an overlay whose changes land in $work/upper.
if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
    echo "SKIP: installing the packages into a fresh root needs root and mount namespaces (unshare -m)"
    exit 77
fi
check=$work/check
mkdir -p "$check/debs" "$work/upper" "$work/overlay-work" "$work/root"
for package in "${packages[@]}"; do
    cp "$(deb "$package")" "$check/debs/"
done
cp -r "$source/examples/hello" "$check/hello"
cp -r "$source/tests/avr/firmware" "$check/firmware"
cp "$source/tests/packages/deb_packages_inside.sh" "$check/inside.sh"
cp "$source/tests/packages/hello.qml" "$check/hello.qml"
printf '%s\n' "${packages[@]}" >"$check/packages"

# The namespace's mounts, the overlay among them, go with it; nothing is left mounted.
unshare -m --propagation private bash -euo pipefail -c '
    work=$1
    mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay-work" "$work/root"
    mount --rbind /dev "$work/root/dev"
    mount -t proc proc "$work/root/proc"
    mount -t tmpfs tmpfs "$work/root/tmp"
    cp -r "$work/check" "$work/root/tmp/check"
    exec chroot "$work/root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        bash /tmp/check/inside.sh
' unshare "$work"

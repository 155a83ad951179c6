#!/usr/bin/env bash
# Packs the build tree into Debian packages (cpack -G DEB), checks each package's name,
# dependencies and files, unpacks them all into a fresh root and builds the example against that
# root alone: through the CMake package and through pkg-config. Nothing runs with LD_LIBRARY_PATH.
set -euo pipefail
build=$1
source=$2
qt_plugins=${3:-} # Qt's plugin directory, where Debian's Designer looks; empty without the plugin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH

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
found=$(cd "$work/out" && ls ./*.deb | sed 's|^\./||; s|_.*||' | sort | xargs)
[[ $found == "$(printf '%s\n' "${packages[@]}" | sort | xargs)" ]] || fail "packages: $found"
version=$(dpkg-deb -f "$(deb libdotrel1)" Version)
for package in "${packages[@]}"; do
    [[ $(dpkg-deb -f "$(deb "$package")" Version) == "$version" ]] || fail "$package: version differs"
    [[ -n $(dpkg-deb -f "$(deb "$package")" Maintainer) ]] || fail "$package: no maintainer"
    [[ -n $(dpkg-deb -f "$(deb "$package")" Description) ]] || fail "$package: no description"
done
pinned="libdotrel1 \\(= ${version//./\\.}\\)"

expect_depends libdotrel1 'libqt6widgets6 \(>= [^)]*\)' 'libc6 \(>= [^)]*\)'
expect_files libdotrel1 '/usr/lib/(.*/)?libdotrel\.so\.1\.[0-9.]+' '/usr/lib/(.*/)?libdotrel\.so\.1 -> .*'
if contents libdotrel1 | grep -qE '/include/|\.so$|\.so ->'; then
    fail "libdotrel1 holds development files"
fi
dpkg-deb --ctrl-tarfile "$(deb libdotrel1)" | tar -xO ./shlibs | grep -q "^libdotrel 1 libdotrel1" ||
    fail "libdotrel1: no shlibs entry"

expect_depends libdotrel-dev "$pinned" qt6-base-dev
expect_files libdotrel-dev /usr/include/Dotrel/uDotrel.h /usr/include/Dotrel/uHD44780.h \
    '/usr/lib/(.*/)?cmake/Dotrel/DotrelConfig\.cmake' '/usr/lib/(.*/)?pkgconfig/dotrel\.pc' \
    '/usr/lib/(.*/)?libdotrel\.so -> libdotrel\.so\.1'

if [[ -n $qt_plugins ]]; then
    expect_depends dotrel-designer-plugin "$pinned" 'libqt6core6 \(>= [^)]*\)'
    expect_files dotrel-designer-plugin "${qt_plugins//./\\.}/designer/libdotreldesignerplugin\.so"
fi

expect_depends dotrel-tools "$pinned" 'libqt6network6 \(>= [^)]*\)'
expect_files dotrel-tools /usr/bin/dotrel-lcd /usr/bin/dotrel-render
if [[ " ${packages[*]} " == *" python3-dotrel "* ]]; then
    expect_depends python3-dotrel "$pinned" python3-pyqt6
    expect_files python3-dotrel '/usr/lib/python3[^/]*/dist-packages/Dotrel/__init__\.py'
fi

# One fresh root with every package unpacked.
root=$work/root
for package in "${packages[@]}"; do
    dpkg-deb -x "$(deb "$package")" "$root"
done

cmake -S "$source/examples/hello" -B "$work/hello" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/hello.log" 2>&1 ||
    { cat "$work/hello.log"; exit 1; }
cmake --build "$work/hello" >>"$work/hello.log" 2>&1 || { cat "$work/hello.log"; exit 1; }
output=$(QT_QPA_PLATFORM=offscreen "$work/hello/dotrel-hello" --print)
echo "$output"
grep -q '^|Hello, Dotrel!  |$' <<<"$output" || fail "the example built through the CMake package printed the wrong text"

# pkg-config finds the package where PKG_CONFIG_PATH points. The file takes its prefix from where
# it lies (pkg-config's --define-prefix would also move the prefixes of Qt's multiarch files).
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$root" -name dotrel.pc)")
flags=$(pkg-config --cflags --libs dotrel)
echo "pkg-config: $flags"
includedir=$(pkg-config --variable=includedir dotrel)
libdir=$(pkg-config --variable=libdir dotrel)
[[ $(realpath "$includedir") == "$root/usr/include" ]] || fail "pkg-config: includedir $includedir"
[[ $(realpath "$libdir") == $(dirname "$(find "$root" -name libdotrel.so)") ]] || fail "pkg-config: libdir $libdir"
for wanted in "-I$includedir/Dotrel" "-L$libdir" -ldotrel -lQt6Widgets; do
    grep -qF -- "$wanted" <<<"$flags" || fail "pkg-config flags lack $wanted"
done
# shellcheck disable=SC2086 # the flags are words
g++ -std=c++17 -fPIC "$source/examples/hello/main.cpp" -o "$work/hello-pc" $flags -Wl,-rpath,"$libdir"
output=$(QT_QPA_PLATFORM=offscreen "$work/hello-pc" --print)
grep -q '^|Hello, Dotrel!  |$' <<<"$output" || fail "the example built through pkg-config printed the wrong text"

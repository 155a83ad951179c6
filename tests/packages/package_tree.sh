#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree kept for packages alone (docs/widget.md, "Debian packages"): configured as documented
# in a scratch folder, it builds no test, benchmark or fuzz target, yet makes the same packages
# as the full tree. Nothing is compiled: Ninja says what it would build.
# usage: package_tree.sh SOURCE_TREE FULL_BUILD_TREE
set -euo pipefail
source=$1
full=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The configure line of docs/widget.md, in a folder of its own.
if ! cmake -S "$source" -B "$work/build-deb" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DDOTREL_BUILD_BENCHMARKS=OFF -DDOTREL_BUILD_DESIGNER_PLUGIN=ON \
    >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    echo "FAIL: the package tree does not configure"
    exit 1
fi

# What `cmake --build build-deb` would compile and link: every output of the default target.
ninja -C "$work/build-deb" -t commands all >"$work/commands"
outputs=$(grep -oE ' -o [^ ]+' "$work/commands" | awk '{print $2}' | sort -u)
grep -qx 'lcd/dotrel-lcd' <<<"$outputs" || { echo "FAIL: the package tree builds no dotrel-lcd"; exit 1; }
unwanted=$(grep -E '^(tests|bench|fuzz)/|(^|/)(tst_[^/]*|bench_[^/]*|[^/]*_fuzz)$' <<<"$outputs" || true)
# Nor does it know such a target at all.
unwanted+=$(ninja -C "$work/build-deb" -t targets all | cut -d: -f1 |
            grep -E '^(tests|bench|fuzz)/' || true)
if [[ -n $unwanted ]]; then
    echo "FAIL: the package tree builds what only the tests and benchmarks need:"
    sed 's/^/    /' <<<"$unwanted" | head -20
    exit 1
fi
echo "the package tree builds $(wc -l <<<"$outputs") files, none of a test, benchmark or fuzz target"

# cpack makes the same packages there as in the full tree.
packages() {
    grep -E '^set\(CPACK_(COMPONENTS_ALL|DEBIAN_[A-Z]+_PACKAGE_NAME|DEB_COMPONENT_INSTALL) ' \
        "$1/CPackConfig.cmake" | sort
}
if ! diff <(packages "$full") <(packages "$work/build-deb"); then
    echo "FAIL: the package tree's CPack components (>) differ from the full tree's (<)"
    exit 1
fi
packages "$work/build-deb"
echo PASS

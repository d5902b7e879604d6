#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the three programs into BUILD_DIR/package/
# (BUILD_DIR: build-package, a fresh tree of its own without the test suite).
# Its bytes depend on the sources alone: every time in it is the last commit's
# (SOURCE_DATE_EPOCH) and the binaries record no path of the trees, so two
# builds in two places give the same file (scripts/package-repro.sh checks).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${BUILD_DIR:-build-package}"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  # Outside a git checkout (a source tarball), the date of the newest changelog entry.
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null)" \
    || SOURCE_DATE_EPOCH="$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/doc/changelog | head -n 1)" +%s)"
fi
export SOURCE_DATE_EPOCH
# A fresh tree every time: the resource compiler writes SOURCE_DATE_EPOCH into
# the program, and a tree built at another commit would keep the old one. The
# tree is this script's own; another (the tests' build) is never removed.
if [ -e "$build" ] && [ ! -e "$build/.package-tree" ]; then
  echo "package: $build is not a tree of scripts/package.sh; name another BUILD_DIR" >&2
  exit 1
fi
rm -rf "$build"
mkdir -p "$build"
touch "$build/.package-tree"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRAT_TESTS=OFF -DMIRAT_PATH_INDEPENDENT=ON >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target mirat-modbus mirat-read mirat-sim
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
# CPack's working folder beside the package is no part of it.
rm -rf "$build/package/_CPack_Packages"
ls "$build"/package/*.deb

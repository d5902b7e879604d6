#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the package a second time in a tree of its own and compares it, byte
# for byte, with the one scripts/package.sh built (BUILD_DIR, build-package).
# On a difference it names the files inside that differ.
set -euo pipefail
cd "$(dirname "$0")/.."
first="${BUILD_DIR:-build-package}"
second="${REPRO_BUILD_DIR:-build-package-again}"
shopt -s nullglob
debs=("$first"/package/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package-repro: expected one .deb in $first/package (run scripts/package.sh)" >&2
  exit 1
fi
rm -rf "$second"
BUILD_DIR="$second" bash scripts/package.sh >/dev/null
again=("$second"/package/*.deb)
if cmp -s "${debs[0]}" "${again[0]}"; then
  echo "package-repro: $(basename "${debs[0]}") built twice, identical ($(sha256sum <"${debs[0]}" | cut -c1-16))"
  exit 0
fi
echo "package-repro: ${debs[0]} and ${again[0]} differ" >&2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for i in 1 2; do
  deb="${debs[0]}"
  [ "$i" = 2 ] && deb="${again[0]}"
  mkdir -p "$work/$i/root" "$work/$i/control"
  dpkg-deb -x "$deb" "$work/$i/root"
  dpkg-deb -e "$deb" "$work/$i/control"
  dpkg-deb --fsys-tarfile "$deb" | tar -tv >"$work/$i/listing"
done
diff "$work/1/listing" "$work/2/listing" >&2 || true
diff -rq "$work/1" "$work/2" >&2 || true
exit 1

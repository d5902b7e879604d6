#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Unpacks the package built by scripts/package.sh into a temporary root, runs
# the unpacked programs that need no display, checks the documents, the
# licence and the systemd units (systemd-analyze security on the packaged
# service; the build tree installed under another prefix, the service it
# writes and systemd-analyze verify on the units there).
# BUILD_DIR may name the tree (build-package).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-package}"
shopt -s nullglob
debs=("$build"/package/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package-test: expected one .deb in $build/package, found ${#debs[@]}" >&2
  exit 1
fi
deb="${debs[0]}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir "$root"
dpkg -x "$deb" "$root"

fail() { echo "package-test: $*" >&2; exit 1; }
for file in usr/bin/mirat-modbus usr/bin/mirat-read usr/bin/mirat-sim; do
  [ -x "$root/$file" ] || fail "$file missing or not executable"
done
[ -f "$root/usr/share/applications/mirat-modbus.desktop" ] || fail "desktop entry missing"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/mirat-modbus.svg" ] || fail "icon missing"
doc=usr/share/doc/mirat-modbus
for file in usr/share/man/man1/mirat-modbus.1.gz usr/share/man/man1/mirat-read.1.gz usr/share/man/man1/mirat-sim.1.gz \
  $doc/copyright $doc/changelog.gz $doc/README.md $doc/examples/mirat-read.conf \
  usr/lib/systemd/system/mirat-read@.service usr/lib/systemd/system/mirat-read@.timer; do
  [ -f "$root/$file" ] || fail "$file missing"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6core6 libqt6network6 libqt6serialport6 libqt6gui6 libqt6widgets6 libqt6charts6; do
  [[ "$depends" == *"$package"* ]] || fail "Depends lacks $package: $depends"
done

# As a scheduler runs them: no display and no Qt platform chosen.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
headless "$root/usr/bin/mirat-read" --help >"$work/read-help.txt" || fail "mirat-read --help failed"
grep -q "Коды завершения" "$work/read-help.txt" || fail "mirat-read --help lists no exit codes"
headless "$root/usr/bin/mirat-modbus" --help >"$work/window-help.txt" || fail "mirat-modbus --help failed"
grep -q -- "--demo" "$work/window-help.txt" || fail "mirat-modbus --help lists no --demo"
headless "$root/usr/bin/mirat-sim" --help >"$work/sim-help.txt" || fail "mirat-sim --help failed"
grep -q -- "--tcp" "$work/sim-help.txt" || fail "mirat-sim --help lists no --tcp"

# One version everywhere, and the licence beside it.
version="$(dpkg-deb -f "$deb" Version)"
changelog_version="$(zcat "$root/$doc/changelog.gz" | head -n 1 | sed -n 's/^mirat-modbus (\([^)]*\)).*/\1/p')"
[ "$changelog_version" = "$version" ] || fail "the changelog's newest entry is $changelog_version, the package $version"
for program in mirat-modbus mirat-read mirat-sim; do
  headless "$root/usr/bin/$program" --version >"$work/version.txt" || fail "$program --version failed"
  [ "$(head -n 1 "$work/version.txt")" = "$program $version" ] || fail "$program --version is not $version"
  grep -q "GPL-3.0-or-later" "$work/version.txt" || fail "$program --version names no licence"
  zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q "\"mirat-modbus $version\"" \
    || fail "the man page of $program is not of version $version"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/$doc/copyright" \
  || fail "copyright is not in the machine-readable format"
grep -q '^License: GPL-3+$' "$root/$doc/copyright" || fail "copyright names no GPL-3+ for the files"
grep -q 'GPL-3.0-or-later' "$root/$doc/copyright" || fail "copyright names no SPDX identifier"

# The man pages as man shows them, without a complaint.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings="$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)" || fail "groff failed on $(basename "$page")"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# The example round file: a shell and systemd read it alike.
sh -n "$root/$doc/examples/mirat-read.conf" || fail "the example round file is no shell file"
( . "$root/$doc/examples/mirat-read.conf" && [ -n "$MIRAT_COMMAND" ] && [ -n "$MIRAT_TARGETS" ] ) \
  || fail "the example round file sets no MIRAT_COMMAND or MIRAT_TARGETS"

# The units. The service runs the packaged reader, and its sandbox scores at
# most 2.0 (0 safe .. 10 exposed).
units="$root/usr/lib/systemd/system"
grep -q '^ExecStart=/usr/bin/mirat-read ' "$units/mirat-read@.service" || fail "the service does not run /usr/bin/mirat-read"
cp "$units/mirat-read@.service" "$work/mirat-read@x.service"
systemd-analyze security --offline=true --threshold=20 "$work/mirat-read@x.service" >"$work/security.txt" 2>&1 \
  || { cat "$work/security.txt" >&2; fail "the service's exposure is above 2.0"; }
exposure="$(sed -n 's/.*Overall exposure level for mirat-read@x.service: \([0-9.]*\).*/\1/p' "$work/security.txt")"
[ -n "$exposure" ] || { cat "$work/security.txt" >&2; fail "systemd-analyze security gave no score"; }

# Installed under another prefix, the service runs the reader installed there;
# with that reader and its man page at hand, systemd finds no fault in the units.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
service="$prefix/lib/systemd/system/mirat-read@.service"
[ -f "$service" ] || fail "cmake --install --prefix wrote no service"
grep -q "^ExecStart=$prefix/bin/mirat-read " "$service" || fail "the service under $prefix runs $(grep ^ExecStart= "$service")"
mkdir "$work/verify"
cp "$service" "$work/verify/mirat-read@x.service"
cp "$prefix/lib/systemd/system/mirat-read@.timer" "$work/verify/mirat-read@x.timer"
MANPATH="$prefix/share/man" systemd-analyze verify "$work/verify/mirat-read@x.service" "$work/verify/mirat-read@x.timer" \
  >"$work/verify.txt" 2>&1 || { cat "$work/verify.txt" >&2; fail "systemd-analyze verify refuses the units"; }
[ ! -s "$work/verify.txt" ] || { cat "$work/verify.txt" >&2; fail "systemd-analyze verify warns"; }

echo "package-test: $(basename "$deb") unpacks, its programs run, its units verify (exposure $exposure)"

#!/usr/bin/env bash
# Unpacks the package built by scripts/package.sh into a temporary root and
# runs the unpacked programs that need no display. BUILD_DIR may name the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
shopt -s nullglob
debs=("$build"/package/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package-test: expected one .deb in $build/package, found ${#debs[@]}" >&2
  exit 1
fi
deb="${debs[0]}"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

fail() { echo "package-test: $*" >&2; exit 1; }
for file in usr/bin/mirat-modbus usr/bin/mirat-read usr/bin/mirat-sim; do
  [ -x "$root/$file" ] || fail "$file missing or not executable"
done
[ -f "$root/usr/share/applications/mirat-modbus.desktop" ] || fail "desktop entry missing"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/mirat-modbus.svg" ] || fail "icon missing"
for file in usr/share/man/man1/mirat-read.1.gz usr/share/man/man1/mirat-sim.1.gz \
  usr/share/doc/mirat-modbus/copyright usr/share/doc/mirat-modbus/changelog.gz usr/share/doc/mirat-modbus/README.md \
  usr/lib/systemd/system/mirat-read@.service usr/lib/systemd/system/mirat-read@.timer; do
  [ -f "$root/$file" ] || fail "$file missing"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6core6 libqt6network6 libqt6serialport6 libqt6gui6 libqt6widgets6 libqt6charts6; do
  [[ "$depends" == *"$package"* ]] || fail "Depends lacks $package: $depends"
done

# As a scheduler runs them: no display and no Qt platform chosen.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/mirat-read" --help >"$root/read-help.txt" \
  || fail "mirat-read --help failed"
grep -q "Коды завершения" "$root/read-help.txt" || fail "mirat-read --help lists no exit codes"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/mirat-modbus" --help >"$root/window-help.txt" \
  || fail "mirat-modbus --help failed"
grep -q -- "--demo" "$root/window-help.txt" || fail "mirat-modbus --help lists no --demo"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/mirat-sim" --help >"$root/sim-help.txt" \
  || fail "mirat-sim --help failed"
grep -q -- "--tcp" "$root/sim-help.txt" || fail "mirat-sim --help lists no --tcp"
version="$(dpkg-deb -f "$deb" Version)"
for program in mirat-read mirat-sim; do
  [ "$("$root/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version is not $version"
done
echo "package-test: $(basename "$deb") unpacks and its programs run"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the build, the tests and the demo need.
# Named extras add what only one script uses: "fuzz" (scripts/fuzz.sh), "bench" (scripts/bench.sh).
set -euo pipefail
# qt6-charts-dev draws the window's charts; its CMake files need libqt6opengl6-dev, which Debian 12 does not pull in.
packages=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
          libgtest-dev libgmock-dev xvfb xauth fonts-dejavu-core fonts-dejavu-extra
          libqt6sql6-sqlite libqt6sql6-psql  # the store's Qt SQL drivers
          postgresql  # the throwaway server the store tests and benchmark start themselves
          groff-base man-db systemd  # the man pages formatted and the units verified and scored by the tests
          libmosquitto-dev mosquitto mosquitto-clients  # --mqtt, and the throwaway broker its tests start
          prometheus  # promtool checks the --metrics file as Prometheus reads it
          qt6-translations-l10n  # Qt's own dialogs and buttons in Russian
          jq python3 locales  # the export tests read the output as an engineer's tools do, under a Russian locale
          ccache ninja-build)  # a rebuild after a small change compiles only that change
for extra in "$@"; do
  case "$extra" in
    fuzz) packages+=(clang libclang-rt-14-dev llvm) ;;  # clang and its runtime for the libFuzzer targets
    bench) packages+=(strace) ;;  # the system calls an exchange costs, counted beside the bare loop's
    *) echo "install-deps.sh: unknown extra: $extra" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The Russian locale the tests run mirat-read under; localedef needs no edit of /etc/locale.gen.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

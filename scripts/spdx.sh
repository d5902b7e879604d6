#!/usr/bin/env bash
# Puts the licence line "SPDX-License-Identifier: GPL-3.0-or-later" at the top of
# every source file that lacks it (C++ sources and headers, Designer forms,
# CMake files, shell scripts), in the comment of the file's language and after a
# shebang or an XML declaration. Run again, it changes nothing. With --check it
# changes nothing either: it lists the files without the line and fails if any.
set -euo pipefail
cd "$(dirname "$0")/.."
id="SPDX-License-Identifier: GPL-3.0-or-later"

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/spdx.sh [--check]" >&2; exit 2 ;;
esac

# The files git keeps or would keep (so no build tree), by what they are.
sources() {
  git ls-files -z --cached --others --exclude-standard -- \
    '*.cpp' '*.h' '*.ui' '*CMakeLists.txt' '*.cmake' '*.sh' '.ci/run'
}

comment_for() {
  case "$1" in
    *.cpp | *.h) echo "// $id" ;;
    *.ui) echo "<!-- $id -->" ;;
    *) echo "# $id" ;;
  esac
}

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  head -n 3 "$file" | grep -q 'SPDX-License-Identifier:' && continue
  missing=$((missing + 1))
  if [ $check -eq 1 ]; then
    echo "$file"
    continue
  fi
  line="$(comment_for "$file")"
  first="$(head -n 1 "$file")"
  if [ ! -s "$file" ]; then
    printf '%s\n' "$line" >"$file"
  elif [[ "$first" == '#!'* || "$first" == '<?xml'* ]]; then
    # The interpreter line and the XML declaration must stay first.
    sed -i "1a\\$line" "$file"
  else
    sed -i "1i\\$line" "$file"
  fi
done < <(sources)

if [ $check -eq 1 ] && [ $missing -gt 0 ]; then
  echo "spdx: $missing source file(s) without \"$id\" (scripts/spdx.sh adds it)" >&2
  exit 1
fi
[ $check -eq 1 ] || echo "spdx: the line added to $missing file(s)"
